// The natives of the Java class LibPelvoriaRicariche: mobile top-ups and PIN sales on vantor and
// their state, error and operation-data queries.
#include <jni.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "jni/vantor/VantorNatives.h"
#include "wire/FieldLimits.h"

using bridge::NativeCall;
using bridge::Output;
using vantornatives::run;
using Buffer = std::vector<char>;

// Same prefix scheme as the LibPelvoria natives, bound here to class LibPelvoriaRicariche. Both
// files define GetStato, GetNumErr and GetMsgErr, and the differing class part keeps their
// exported names apart.
#define RICARICHE_NATIVE(name)        \
    extern "C" JNIEXPORT jint JNICALL \
        Java_torvinek_pelvoria_nativeInterface_LibPelvoriaRicariche_##name

namespace {

// Size passed to run for the short natives. GetDatiOper uses kDatiOperLog instead, since its two
// SERVER lines format thirteen outputs, riga1 among them.
constexpr std::size_t kLog = 250;
constexpr std::size_t kDatiOperLog = 8000;

// The sixteen outputs of GetDatiOper: the name of each in a refusal's log line and the
// characters copied back into its Java array (which it must hold before the query); libvantor
// writes into each what wire/FieldLimits.h gives it.
struct DatiOperOutput {
    const char* label;
    // This is also the length the Java array must hold before the query. For riga1 only that check
    // uses it, because riga1's copy takes the array's own length.
    jsize copied;
};
// The table below has sixteen rows and GetDatiOper passes out[0] to out[15], so this part count
// must be sixteen. With fewer, the table fails to compile; with more, the extra rows are empty,
// with a null label and zero length.
constexpr std::size_t kDatiOperOutputs = FieldLimits::kOperationDataParts;
// Row order is the order of GetDatiOper's output parameters. kRiga1, and the indices in
// VantorNatives.cpp (ScadenzaPIN 2, importo 4, riga1 8, riga2 9, msg_errore 15), depend on it.
constexpr std::array<DatiOperOutput, kDatiOperOutputs> kDatiOper = {{
    {"IdPIN", 30},
    {"PIN", 30},
    {"ScadenzaPIN", 9},
    {"dato4", 12},
    {"importo", 11},
    {"dato6", 6},
    {"terminale", 20},
    {"DescrizioneServizio", 41},
    {"riga1", 2001},  // copied as the array holds: libvantor writes up to 4000 characters
    {"riga2", 50},
    {"riga3", 50},
    {"riga4", 50},
    {"riga5", 50},
    {"riga6", 50},
    {"IdTransazione", 15},
    {"msg_errore", 101},
}};
// Must stay the index of the riga1 row. If that row moved without this number, riga1 would get a
// fixed copy of 2001 characters, and whatever row took index 8 would get the array's whole length.
constexpr std::size_t kRiga1 = 8;

// Output k of GetDatiOper into array: the receipt line is copied whole into what its array
// holds, every other output with its fixed N.
Output datiOperOutput(std::size_t k, jcharArray array) {
    const DatiOperOutput& row = kDatiOper[k];
    // For k = 2 (ScadenzaPIN), the array must hold 9 and 9 characters are copied. For k = 8
    // (riga1), the array must hold 2001, but n is kArrayLength, so the copy is as long as the
    // array.
    const jsize n = k == kRiga1 ? bridge::kArrayLength : row.copied;
    // row.copied fills the required-length slot, FieldLimits gives what libvantor may write into
    // this output, and n is the count copied back.
    return {row.label,
            array,
            row.copied,
            bridge::Room::Fixed,
            FieldLimits::kOperationDataChars[k],
            n,
            bridge::Holds::Text,
            {}};
}

}  // namespace

RICARICHE_NATIVE(RichiestaPIN)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray codRicarica, jlong importo,
 jcharArray ticket) {
    // drawn is listed with run and is also passed to the entry as its ticket buffer. finishWith
    // then logs it next to the result.
    Output drawn = bridge::drawnTicket(ticket, static_cast<jsize>(vantornatives::kTicketChars),
                                       bridge::Room::Measured, vantornatives::kTicketChars);
    return run(env, kLog, "JNI_RichiestaPIN", {drawn}, [&](NativeCall& call) {
        call.log("JNI_RichiestaPIN");
        Buffer cassaText = call.converted(cassa);
        call.logf("JNI_RichiestaPIN_lenCodRicarica_Size: %d", call.length(codRicarica));
        Buffer code = call.converted(codRicarica);
        call.logf("JNI_RichiestaPIN_CodRicarica_Cassa: %s", code.data());
        // The receipt number is cast to unsigned long, so a negative jlong wraps, while importo
        // passes to RichiestaPIN as a jlong.
        const int result = RichiestaPIN(cassaText.data(), static_cast<unsigned long>(numScontrino),
                                        code.data(), importo, drawn.data());
        return call.finishWith("JNI_RICHIESTAPIN_TICKET_SERVER: %s", drawn, result);
    });
}

RICARICHE_NATIVE(GetStato)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    // Identical to LibPelvoria's GetStato, tags and entry included.
    return vantornatives::stateQuery(env, "JNI_GetStato", "JNI_GetStato_Stato_SERVER: %s", cassa,
                                     state, PelGetStatoJni);
}

RICARICHE_NATIVE(GetStatoRicarica)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    // Same state query, with GetStatoRicarica as the entry. Its answer follows the same
    // one-or-three-digit rule that stateQuery sets.
    return vantornatives::stateQuery(env, "JNI_GetStatoRicarica",
                                     "JNI_GetStatoRicarica_Stato_SERVER: %s", cassa, state,
                                     GetStatoRicarica);
}

RICARICHE_NATIVE(GetIdOperazione)
(JNIEnv* env, jclass, jcharArray cassa, jcharArray ticket, jcharArray idOper) {
    // Operation ids are of varying length: any array takes the id that fits it, and an id
    // longer than the array is 1010 with the array as it was.
    Output id = bridge::answer("IdOper", idOper, FieldLimits::kOperationIdChars);
    // IdOper is the only output. The ticket is an input here, converted and logged before the
    // query.
    return run(env, kLog, "JNI_GetIdOperazione", {id}, [&](NativeCall& call) {
        call.log("JNI_GetIdOperazione");
        Buffer cassaText = call.converted(cassa);
        Buffer ticketText = call.converted(ticket);
        call.logf("JNI_GetIdOperazione_Ticket_Cassa: %s", ticketText.data());
        const int result = GetIdOperazione(cassaText.data(), ticketText.data(), id.data());
        return call.finishWith("JNI_GetIdOperazione_IdOperazione_SERVER: %s", id, result);
    });
}

RICARICHE_NATIVE(ConfermaRicarica)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray idOper,
 jcharArray codRicarica, jlong importo) {
    return run(env, kLog, "JNI_ConfermaRicarica", {}, [&](NativeCall& call) {
        call.log("JNI_ConfermaRicarica");
        Buffer cassaText = call.converted(cassa);
        Buffer id = call.converted(idOper);
        // The code is converted and logged with this format after the id is converted but before
        // the id's own line, so the code line comes first in the log.
        Buffer code =
            call.convertedLogged(codRicarica, "JNI_ConfermaRicarica_CodRicarica_Cassa: %s");
        call.logf("JNI_ConfermaRicarica_IdOperation_Cassa: %s", id.data());
        // ConfermaRicarica and Annullo list no outputs with run, because they only send text to
        // vantor.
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
    // The order must match the kDatiOper rows, since datiOperOutput pairs arrays[k] with row k.
    // Swapping two entries gives each array the other's label and lengths.
    const std::array<jcharArray, kDatiOperOutputs> arrays = {
        idPin, pin,   scadenzaPin, dato4, importo, dato6, terminale,     descrizione,
        riga1, riga2, riga3,       riga4, riga5,   riga6, idTransazione, msgErrore};
    std::vector<Output> out;
    // out feeds run's output list and, captured by reference, also supplies the buffers the lambda
    // hands to GetDatiOper.
    for (std::size_t k = 0; k < kDatiOperOutputs; ++k) out.push_back(datiOperOutput(k, arrays[k]));
    return run(
        env, kDatiOperLog, "JNI_GetDatiOper", {out.begin(), out.end()}, [&](NativeCall& call) {
            call.log("JNI_GetDatiOper");
            Buffer cassaText = call.converted(cassa);
            // The operation id from Java is passed through here, unlike the BP query in
            // VantorNatives.cpp, which sends an empty id.
            Buffer id = call.convertedLogged(idOper, "JNI_GetDatiOper_IdOperazione_Cassa: %s");
            const int result =
                GetDatiOper(cassaText.data(), static_cast<unsigned long>(numScontrino), id.data(),
                            out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                            out[4].data(), out[5].data(), out[6].data(), out[7].data(),
                            out[8].data(), out[9].data(), out[10].data(), out[11].data(),
                            out[12].data(), out[13].data(), out[14].data(), out[15].data());
            // Each text is read once after the query for the two log lines. dato4 (3), dato6 (5)
            // and msg_errore (15) appear in neither line.
            std::array<std::string, kDatiOperOutputs> t;
            for (std::size_t k = 0; k < kDatiOperOutputs; ++k) t[k] = out[k].text();
            call.logf(
                "JNI_GetDatiOper_SERVER: IdPIN: %s,PIN: %s , DescrizioneServizio: %s, "
                "IdTransazione:%s ",
                t[0].c_str(), t[1].c_str(), t[7].c_str(), t[14].c_str());
            call.logf(
                "JNI_GetDatiOper_SERVER: ScadenzaPIN: %s,importo: %s , terminale: %s, riga1:%s, "
                "riga2:%s ,riga3:%s, riga4:%s, riga5:%s, riga6:%s ",
                t[2].c_str(), t[4].c_str(), t[6].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(),
                t[11].c_str(), t[12].c_str(), t[13].c_str());
            return call.finish(result);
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
        // Sends cassa, the receipt number cast to unsigned long, and the operation id. There is no
        // output to check or copy.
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
