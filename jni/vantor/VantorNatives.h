// What the natives of libvantor-jni's classes share: the sizes of libvantor's outputs and the
// state and error queries that LibPelvoriaRicariche and LibPelvoriaGiftCard both serve.
#pragma once

#include <jni.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "wire/FieldLimits.h"

// The exported name of a native of LibPelvoriaGiftCard, whose natives span two units.
#define GIFTCARD_NATIVE(name)         \
    extern "C" JNIEXPORT jint JNICALL \
        Java_torvinek_pelvoria_nativeInterface_LibPelvoriaGiftCard_##name

namespace vantornatives {

// What libvantor may write into a ticket (characters, terminator excluded); the sizes of its
// other outputs are in wire/FieldLimits.h.
constexpr std::size_t kTicketChars = 10;

using StateWrapper = int (*)(const char*, char*);

constexpr jsize kTicketCopied = 11;

using Buffer = std::vector<char>;
using bridge::Input;
using bridge::Texts;

// Every native of libvantor-jni: bridge::runNative on the vantor bridge.
template <typename Body>
jint run(JNIEnv* env, std::size_t logSize, const char* native, const bridge::Outputs& outputs,
         Body body) {
    return bridge::runNative(env, bridge::kVantorBridge, logSize, native, outputs, body);
}

// A native without outputs: opening line, inputs converted and logged, the call
// (entry(texts) -> int), closing line.
template <typename Entry>
jint withInputs(JNIEnv* env, std::size_t logSize, const char* opening,
                std::initializer_list<Input> inputs, Entry entry) {
    return run(env, logSize, opening, {}, [&](bridge::NativeCall& call) {
        call.log(opening);
        const Texts texts = call.convertLogged(inputs);
        return call.finish(entry(texts));
    });
}

// A native whose entry draws a ticket: as withInputs, the entry also getting the native's own
// 11-byte ticket buffer (entry(texts, ticket) -> int), which is logged with ticketLine after
// the call and copied back with N = 11, whatever the result. A ticket array shorter than 11 ends
// it with -1 before the entry is called.
template <typename Entry>
jint withTicket(JNIEnv* env, std::size_t logSize, const char* opening,
                std::initializer_list<Input> inputs, const char* ticketLine, jcharArray ticket,
                Entry entry) {
    bridge::Output drawn = bridge::drawnTicket(ticket, kTicketCopied, bridge::Room::Fixed,
                                               kTicketChars, kTicketCopied);
    return bridge::drawingTicket(env, bridge::kVantorBridge, logSize, opening, opening, inputs,
                                 ticketLine, drawn, entry);
}

// The utility natives that log "<tag> Started", convert every array, then log "<tag> <label>: "
// and the text of each labelled one (labels in Input::line; null: not logged). The last array,
// ticketPlace (null when the native has none), is where the entry writes the ticket it draws:
// converted like an input, with room for the ticket, and never copied back. entry(texts) gets
// the inputs' texts followed by the ticket place's.
template <typename Entry>
jint started(JNIEnv* env, const char* tag, std::initializer_list<Input> inputs,
             const jcharArray* ticketPlace, Entry entry) {
    constexpr std::size_t kLog = 250;
    return run(env, kLog, tag, {}, [&](bridge::NativeCall& call) {
        call.logf("%s Started", tag);
        Texts texts;
        for (const Input& input : inputs) texts.push_back(call.converted(input.array));
        if (ticketPlace != nullptr)
            texts.push_back(call.convertedAtLeast(*ticketPlace, kTicketChars));
        std::size_t k = 0;
        for (const Input& input : inputs) {
            if (input.line != nullptr) call.logf("%s %s: %s", tag, input.line, texts[k].data());
            ++k;
        }
        return call.finish(entry(texts));
    });
}

// PagamentoPa and ConfirmPagamentoPa, served alike to LibPelvoria and LibPelvoriaGiftCard.
jint pagamentoPa(JNIEnv* env, jcharArray inputType, jcharArray xcodeValue, jcharArray codiceAvviso,
                 jcharArray codiceEnte, jcharArray targa, jint amount, jcharArray rfu1,
                 jcharArray rfu2, jcharArray ticket);
jint confirmPagamentoPa(JNIEnv* env, jcharArray idTransaction, jcharArray paymentSource,
                        jcharArray paymentReceipt, jcharArray rfu1, jcharArray rfu2,
                        jcharArray ticket);

// GetStato and GetStatoRicarica: cassa converted, the state measured and copied back with N = the
// array's length; a state longer than the array is not copied and gives 1010.
jint stateQuery(JNIEnv* env, const char* opening, const char* stateLine, jcharArray cassa,
                jcharArray state, StateWrapper wrapper);
// GetNumErr: a 4-character copy-back of the error code.
jint errorCode(JNIEnv* env, jcharArray cassa, jcharArray code);
// GetMsgErr: a 101-character copy-back of the error text.
jint errorText(JNIEnv* env, jcharArray cassa, jcharArray text);

// GetDatiOper and GetDatiOperBP of LibPelvoriaGiftCard and LibPelvoria: cassa converted, an
// empty operation id, riga1, riga2 and msg_errore copied back with N = their text's length.
struct OperationData {
    const char* tag;  // "JNI_GetDatiOper" or "JNI_GetDatiOperBP"
    unsigned long numScontrino;
    std::size_t expiryBuffer;  // ScadenzaPIN: 9 or 10
    bool riga1WholeField;      // riga1 as long as the answer's data field (GetDatiOperBP)
    int (*wrapper)(const char*, unsigned long, const char*, char*, char*, char*, char*, char*,
                   char*, char*, char*, char*, char*, char*, char*, char*, char*, char*, char*);
};
// GetDatiOperBP: receipt number 0, ScadenzaPIN buffer 10.
extern const OperationData kOperationDataBP;
jint operationData(JNIEnv* env, const OperationData& kind, jcharArray cassa, jcharArray riga1,
                   jcharArray riga2, jcharArray msgErrore);

}  // namespace vantornatives
