// The natives of the Java class LibPelvoriaRicariche: mobile top-ups and PIN sales on vantor and
// their state, error and operation-data queries.
#include <jni.h>

#include <array>
#include <cstddef>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "jni/vantor/VantorNatives.h"

using bridge::NativeCall;
using vantornatives::run;
using Buffer = std::vector<char>;

#define RICARICHE_NATIVE(name)        \
    extern "C" JNIEXPORT jint JNICALL \
        Java_torvinek_pelvoria_nativeInterface_LibPelvoriaRicariche_##name

namespace {

constexpr std::size_t kLog = 250;
constexpr std::size_t kDatiOperLog = 8000;

// The sixteen outputs of GetDatiOper: the characters copied back into each Java array, and the
// buffer libvantor writes into (at least what it may write, terminator included).
struct DatiOperOutput {
    jsize copied;
    std::size_t buffer;
};
constexpr std::size_t kDatiOperOutputs = 16;
constexpr std::array<DatiOperOutput, kDatiOperOutputs> kDatiOper = {{
    {30, 30},      // IdPIN
    {30, 30},      // PIN
    {9, 9},        // ScadenzaPIN
    {12, 12},      // fourth datum
    {11, 11},      // importo
    {6, 6},        // sixth datum
    {20, 20},      // terminale
    {41, 41},      // DescrizioneServizio
    {2001, 4001},  // riga1: libvantor writes up to 4000 characters; copied as the array holds
    {50, 50},      // riga2
    {50, 50},      // riga3
    {50, 50},      // riga4
    {50, 50},      // riga5
    {50, 50},      // riga6
    {15, 15},      // IdTransazione
    {101, 101},    // msg_errore
}};
constexpr std::size_t kRiga1 = 8;

}  // namespace

RICARICHE_NATIVE(RichiestaPIN)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray codRicarica, jlong importo,
 jcharArray ticket) {
    return run(env, kLog, "JNI_RichiestaPIN",
               {{"ticket", ticket, static_cast<jsize>(vantornatives::kTicketChars)}},
               [&](NativeCall& call) {
                   call.log("JNI_RichiestaPIN");
                   Buffer cassaText = call.converted(cassa);
                   call.logf("JNI_RichiestaPIN_lenCodRicarica_Size: %d", call.length(codRicarica));
                   Buffer code = call.converted(codRicarica);
                   Buffer drawn = call.measured(ticket, vantornatives::kTicketChars);
                   call.logf("JNI_RichiestaPIN_CodRicarica_Cassa: %s", code.data());
                   const int result =
                       RichiestaPIN(cassaText.data(), static_cast<unsigned long>(numScontrino),
                                    code.data(), importo, drawn.data());
                   return call.finishWith("JNI_RICHIESTAPIN_TICKET_SERVER: %s",
                                          bridge::drawnTicket(ticket, drawn), result);
               });
}

RICARICHE_NATIVE(GetStato)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    return vantornatives::stateQuery(env, "JNI_GetStato", "JNI_GetStato_Stato_SERVER: %s", cassa,
                                     state, PelGetStatoJni);
}

RICARICHE_NATIVE(GetStatoRicarica)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    return vantornatives::stateQuery(env, "JNI_GetStatoRicarica",
                                     "JNI_GetStatoRicarica_Stato_SERVER: %s", cassa, state,
                                     GetStatoRicarica);
}

RICARICHE_NATIVE(GetIdOperazione)
(JNIEnv* env, jclass, jcharArray cassa, jcharArray ticket, jcharArray idOper) {
    // Operation ids are of varying length: any array takes the id that fits it, and an id
    // longer than the array is 1010 with the array as it was.
    return run(env, kLog, "JNI_GetIdOperazione", {{"IdOper", idOper, bridge::kAnyLength}},
               [&](NativeCall& call) {
                   call.log("JNI_GetIdOperazione");
                   Buffer cassaText = call.converted(cassa);
                   Buffer ticketText = call.converted(ticket);
                   Buffer id = call.measured(idOper, vantornatives::kOperationIdChars);
                   call.logf("JNI_GetIdOperazione_Ticket_Cassa: %s", ticketText.data());
                   const int result =
                       GetIdOperazione(cassaText.data(), ticketText.data(), id.data());
                   return call.finishWith("JNI_GetIdOperazione_IdOperazione_SERVER: %s",
                                          bridge::output(idOper, id), result);
               });
}

RICARICHE_NATIVE(ConfermaRicarica)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray idOper,
 jcharArray codRicarica, jlong importo) {
    return run(env, kLog, "JNI_ConfermaRicarica", {}, [&](NativeCall& call) {
        call.log("JNI_ConfermaRicarica");
        Buffer cassaText = call.converted(cassa);
        Buffer id = call.converted(idOper);
        Buffer code =
            call.convertedLogged(codRicarica, "JNI_ConfermaRicarica_CodRicarica_Cassa: %s");
        call.logf("JNI_ConfermaRicarica_IdOperation_Cassa: %s", id.data());
        return call.finish(ConfermaRicarica(cassaText.data(),
                                            static_cast<unsigned long>(numScontrino), id.data(),
                                            code.data(), importo));
    });
}

RICARICHE_NATIVE(GetDatiOper)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray idOper, jcharArray idPin,
 jcharArray pin, jcharArray scadenzaPin, jcharArray dato4, jcharArray importo, jcharArray dato6,
 jcharArray terminale, jcharArray descrizione, jcharArray riga1, jcharArray riga2, jcharArray riga3,
 jcharArray riga4, jcharArray riga5, jcharArray riga6, jcharArray idTransazione,
 jcharArray msgErrore) {
    return run(
        env, kDatiOperLog, "JNI_GetDatiOper",
        {{"IdPIN", idPin, kDatiOper[0].copied},
         {"PIN", pin, kDatiOper[1].copied},
         {"ScadenzaPIN", scadenzaPin, kDatiOper[2].copied},
         {"dato4", dato4, kDatiOper[3].copied},
         {"importo", importo, kDatiOper[4].copied},
         {"dato6", dato6, kDatiOper[5].copied},
         {"terminale", terminale, kDatiOper[6].copied},
         {"DescrizioneServizio", descrizione, kDatiOper[7].copied},
         {"riga1", riga1, kDatiOper[8].copied},
         {"riga2", riga2, kDatiOper[9].copied},
         {"riga3", riga3, kDatiOper[10].copied},
         {"riga4", riga4, kDatiOper[11].copied},
         {"riga5", riga5, kDatiOper[12].copied},
         {"riga6", riga6, kDatiOper[13].copied},
         {"IdTransazione", idTransazione, kDatiOper[14].copied},
         {"msg_errore", msgErrore, kDatiOper[15].copied}},
        [&](NativeCall& call) {
            call.log("JNI_GetDatiOper");
            Buffer cassaText = call.converted(cassa);
            Buffer id = call.convertedLogged(idOper, "JNI_GetDatiOper_IdOperazione_Cassa: %s");
            std::array<Buffer, kDatiOperOutputs> out;
            for (std::size_t i = 0; i < kDatiOperOutputs; ++i)
                out[i].assign(kDatiOper[i].buffer, '\0');
            const int result =
                GetDatiOper(cassaText.data(), static_cast<unsigned long>(numScontrino), id.data(),
                            out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                            out[4].data(), out[5].data(), out[6].data(), out[7].data(),
                            out[8].data(), out[9].data(), out[10].data(), out[11].data(),
                            out[12].data(), out[13].data(), out[14].data(), out[15].data());
            call.logf(
                "JNI_GetDatiOper_SERVER: IdPIN: %s,PIN: %s , DescrizioneServizio: %s, "
                "IdTransazione:%s ",
                out[0].data(), out[1].data(), out[7].data(), out[14].data());
            call.logf(
                "JNI_GetDatiOper_SERVER: ScadenzaPIN: %s,importo: %s , terminale: %s, riga1:%s, "
                "riga2:%s ,riga3:%s, riga4:%s, riga5:%s, riga6:%s ",
                out[2].data(), out[4].data(), out[6].data(), out[8].data(), out[9].data(),
                out[10].data(), out[11].data(), out[12].data(), out[13].data());
            const std::array<jcharArray, kDatiOperOutputs> arrays = {
                idPin, pin,   scadenzaPin, dato4, importo, dato6, terminale,     descrizione,
                riga1, riga2, riga3,       riga4, riga5,   riga6, idTransazione, msgErrore};
            // The receipt line is copied whole into what its array holds; every other output
            // with its fixed N.
            std::vector<bridge::Output> outputs;
            for (std::size_t i = 0; i < kDatiOperOutputs; ++i) {
                outputs.push_back(bridge::output(
                    arrays[i], out[i], i == kRiga1 ? bridge::kArrayLength : kDatiOper[i].copied));
            }
            return call.finish(result, outputs);
        });
}

RICARICHE_NATIVE(GetNumErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray code) {
    return vantornatives::errorCode(env, cassa, code);
}

RICARICHE_NATIVE(GetMsgErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray text) {
    return vantornatives::errorText(env, cassa, text);
}

RICARICHE_NATIVE(Annullo)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray idOper) {
    return run(env, kLog, "JNI_Annullo", {}, [&](NativeCall& call) {
        call.log("JNI_Annullo");
        Buffer cassaText = call.converted(cassa);
        Buffer id = call.converted(idOper);
        return call.finish(
            Annullo(cassaText.data(), static_cast<unsigned long>(numScontrino), id.data()));
    });
}

RICARICHE_NATIVE(InquiryPIN)
(JNIEnv* env, jclass, jcharArray idPin, jcharArray codRicarica, jcharArray ticket) {
    return run(env, kLog, "JNI_InquiryPIN", {}, [&](NativeCall& call) {
        call.log("JNI_InquiryPIN");
        Buffer id = call.converted(idPin);
        Buffer code = call.converted(codRicarica);
        // The entry draws a ticket into this buffer; the Java array keeps its own text.
        Buffer drawn = call.convertedAtLeast(ticket, vantornatives::kTicketChars);
        call.logf("JNI_InquiryPIN_CodiceRicarica_Cassa: %s", code.data());
        call.logf("JNI_InquiryPIN_IDPIN_Cassa: %s", id.data());
        return call.finish(InquiryPIN(id.data(), code.data(), drawn.data()));
    });
}
