// What the natives of libvantor-jni's classes share: the sizes of libvantor's outputs and the
// state and error queries that LibPelvoriaRicariche and LibPelvoriaGiftCard both serve.
#pragma once

#include <jni.h>

#include <cstddef>

namespace vantornatives {

// What libvantor may write into an output (characters, terminator excluded).
constexpr std::size_t kTicketChars = 10;
constexpr std::size_t kStateChars = 3;
constexpr std::size_t kOperationIdChars = 20;

using StateWrapper = int (*)(const char*, char*);

// GetStato and GetStatoRicarica: cassa converted, the state measured and copied back whole.
jint stateQuery(JNIEnv* env, const char* opening, const char* stateLine, jcharArray cassa,
                jcharArray state, StateWrapper wrapper);
// GetNumErr: a 4-character copy-back of the error code.
jint errorCode(JNIEnv* env, jcharArray cassa, jcharArray code);
// GetMsgErr: a 101-character copy-back of the error text.
jint errorText(JNIEnv* env, jcharArray cassa, jcharArray text);

}  // namespace vantornatives
