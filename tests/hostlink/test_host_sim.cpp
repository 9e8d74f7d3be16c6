// The host simulator's own ciphers and its single-DES mode, so that the tests built on it
// stand on known answers.
#include <gtest/gtest.h>

#include "crypto/CryptoManager.h"
#include "pacc/SocketTCP.h"
#include "sim/host_sim.h"
#include "support/cipher_fixture.h"

namespace {

using hostsim::KeySet;
using hostsim::Reply;

TEST(HostSim, SingleDesKnownAnswerInUpperCase) {
    // The key is given as 16 hexadecimal characters.
    KeySet des = KeySet::singleDes("133457799BBCDFF1");
    std::string clear = testsupport::bytesOf("0123456789abcdef");
    // The simulator writes its cipher in upper-case hexadecimal, which is the form the link's own
    // DES routine produces.
    EXPECT_EQ(des.encipher(clear), "85E813540F0AB405");
    std::string back;
    // Deciphering accepts lower-case hexadecimal as well.
    ASSERT_TRUE(des.decipher("85e813540f0ab405", back));
    EXPECT_EQ(back, clear);
    // Zero padding: a partial block is filled with zeros, which deciphering drops.
    std::string cipher = des.encipher("abc");
    // Three bytes are padded to one 8-byte block, which gives 16 hexadecimal digits.
    EXPECT_EQ(cipher.size(), 16u);
    ASSERT_TRUE(des.decipher(cipher, back));
    EXPECT_EQ(back, "abc");
    // Three characters are not a whole number of hexadecimal byte pairs or blocks, so deciphering
    // refuses them.
    EXPECT_FALSE(des.decipher("ABC", back));
}

TEST(HostSim, TripleDesAgreesWithTheCipherManager) {
    const std::string clearKey = "0123456789abcdef";
    KeySet tdes = KeySet::tripleDes(clearKey);
    Crypto::Manager manager(false);
    // The manager takes the 16-character clear key as two 8-character halves; the simulator takes
    // it whole.
    manager.setKeys(clearKey.substr(0, 8), clearKey.substr(8));
    for (const std::string& text :
         {std::string("a"), std::string("12345678"), std::string("OK;") + std::string(100, 'z')}) {
        std::string mine = tdes.encipher(text), theirs, back;
        ASSERT_TRUE(manager.encryptMessage(text, true, theirs));
        EXPECT_EQ(mine, theirs) << text;
        ASSERT_TRUE(tdes.decipher(theirs, back));
        EXPECT_EQ(back, text);
    }
}

TEST(HostSim, SingleDesExchangeOnAThirdEndpoint) {
    KeySet des = KeySet::singleDes("0123456789ABCDEF");
    hostsim::HostSim sim(des, "M1");
    // The simulator starts with two endpoints, so the first one added gets index 2.
    int third = sim.addEndpoint();
    EXPECT_EQ(third, 2);
    // Scripts the reply this endpoint gives to the next request.
    sim.script(third, Reply::good("OK;DES"));

    PACC::Socket::TCP client;
    client.connect_withTimeout(PACC::Socket::Address(sim.port(third), "127.0.0.1"), 2000);
    std::string request = hostsim::frameOf("M1", des.encipher("RUPP;00;"));
    client.sendMessage(request.data(), static_cast<unsigned>(request.size()));
    ASSERT_TRUE(sim.waitReceived(third, 1));
    hostsim::Received got = sim.received(third)[0];
    EXPECT_TRUE(got.lengthOk && got.checkOk && got.deciphered);
    EXPECT_EQ(got.body, "RUPP;00;");

    std::string answer;
    // Reads until the whole expected answer frame has arrived, or until no data comes within the
    // wait passed to RecvDataReady.
    while (answer.size() < sim.answerFrame("OK;DES").size() && client.RecvDataReady(2)) {
        char buf[256];
        unsigned count = 0;
        client.receiveMessage(buf, &count, sizeof buf);
        answer.append(buf, count);
    }
    EXPECT_EQ(answer, sim.answerFrame("OK;DES"));
    // Strips the header "M1;" plus four length digits and ';' (3 + 5 = 8 characters) and the
    // trailing ';' plus two check digits (3 characters), which leaves only the cipher.
    std::string cipher = answer.substr(8, answer.size() - 11), body;
    // The answer cipher is upper-case, as in single-DES mode.
    EXPECT_EQ(cipher.find_first_of("abcdef"), std::string::npos);
    ASSERT_TRUE(des.decipher(cipher, body));
    EXPECT_EQ(body, "OK;DES");
}

TEST(HostSim, RefusedEndpointRefusesConnections) {
    hostsim::HostSim sim(KeySet::tripleDes("0123456789abcdef"), "M1");
    sim.refuse(hostsim::PRIMARY);
    PACC::Socket::TCP client;
    EXPECT_THROW(client.connect_withTimeout(
                     PACC::Socket::Address(sim.port(hostsim::PRIMARY), "127.0.0.1"), 1000),
                 PACC::Socket::Exception);
    // The refused attempt never reaches the accept count.
    EXPECT_EQ(sim.accepted(hostsim::PRIMARY), 0);
}

}  // namespace
