// Payment INI and HOST logger of the PIN pad layer tests.
#include "vantor/pos/pos_fixture.h"

#include <gtest/gtest.h>

#include "config/IniDidazizo.h"
#include "log/HostLogger.h"
#include "support/test_home.h"

namespace postest {

std::string paymentIni(const Keys& extra) {
    Keys keys = {
        {"SERIALE", "COM1"},     {"POS", "INGENICO"},        {"IPSSASERVER", "127.0.0.1"},
        {"PORTASSASERVER", "1"}, {"SSA_NOTIFICATIONS", "1"}, {"TIPO_SCAMBIO_IMPORTO", "ETHERNET"},
        {"IP_POS", "127.0.0.1"}, {"PORT_POS", "1"},          {"PORT_POS_BPE", "1"},
        {"TMO_IMPORTO", "2"},    {"TMO_PAGAMENTO", "2"},     {"TMO_BPE", "2"}};
    // extra overwrites defaults or adds keys; an empty value stays in the map but is skipped
    // below, so it removes the key from the file.
    for (const auto& [key, value] : extra) keys[key] = value;
    std::string text;
    for (const auto& [key, value] : keys) {
        if (!value.empty()) text += key + "=" + value + "\n";
    }
    return text;
}

void usePaymentIni(const Keys& extra) {
    // The terminal type is set before the INI is read.
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosUtility);
    const std::string file = testsupport::homeFile("EMV_didazizo.ini");
    testsupport::writeFile(file, paymentIni(extra));
    ASSERT_TRUE(Ini::Didazizo::leggiIni(file));
}

// The returned logger is shared, so a test can inspect the HOST lines after the channel has
// written them.
std::shared_ptr<testsupport::RecordingLogger> recordHostLog() {
    auto log = std::make_shared<testsupport::RecordingLogger>();
    Log::Host::replace(log);
    return log;
}

}  // namespace postest
