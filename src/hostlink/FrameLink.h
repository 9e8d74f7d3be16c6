// The enciphered ';' frame link shared by the VAS and MU links: connection to a primary or
// backup address, one request frame, one answer frame, its checks and its decipherment.
//
// Host frame (requests and answers alike):
//   <merchant> ";" <LLLL> ";" <cipher hex> ";" <NN>
// LLLL = "%04x" of the characters after it (cipher length + 4); NN = "%02d" of the host check
// value over everything before it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/SmartPtr.h"
#include "crypto/CryptoManager.h"
#include "hostlink/IServerComunicator.h"
#include "log/ILogger.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketTCP.h"

namespace Server {

// The texts by which the VAS and MU links differ.
struct FrameLinkTexts {
    const char* tag;             // "[VasServer]"
    const char* libVersion;      // "1.0.0.0", printed in the creation line
    const char* hostName;        // "VAS": "Created VAS from libServer v" + libVersion
    bool creationNamesManager;   // appends " and Crypto::Manager v." + its version
    const char* connected;       // "Connesso con server VAS"
    const char* socketError;     // "Errore connect VAS: Socket ErrCode:"
    const char* connectTimeout;  // "Errore connect VAS:Timeout:"
};

class FrameLink : public IServerComunicator {
  public:
    // Bytes of one receive, of the first chunk's buffer, and the largest answer frame kept.
    static constexpr unsigned kChunkBytes = 512;
    static constexpr unsigned kFirstChunkBuffer = 600;
    static constexpr unsigned kMaxAnswerBytes = 0xffff + kFirstChunkBuffer;

    ~FrameLink() override;
    FrameLink(const FrameLink&) = delete;
    FrameLink& operator=(const FrameLink&) = delete;

    bool fullSendReceive(const std::string& request, std::string& answerBody) override;
    bool encryptMessage(const std::string& body, std::string& cipher) override;
    bool decryptMessage(const std::string& answerFrame, std::string& answerBody) override;
    bool connect() override;
    bool sendReceive(const std::string& request, std::string& answerFrame) override;

    // One connection attempt, to the backup address when backup is true. A host name that
    // does not resolve raises PACC::Socket::Exception.
    bool connect_internal(bool backup);

  protected:
    // Throws std::runtime_error "ALGORITMO DI CIFRATURA NON SUPPORTATO" (after a WARN line)
    // unless algorithm is "TDES"; the cipher manager is then deleted with its parameter.
    FrameLink(const FrameLinkTexts& linkTexts, int linkPort, const std::string& linkIp,
              int linkBackupPort, const std::string& linkBackupIp, int linkConnectTimeoutMs,
              int linkReceiveWaitS, const std::string& linkRupp, const std::string& linkMerchant,
              const std::string& linkAlgorithm, my_unique_ptr<Crypto::Manager> linkCrypto,
              std::shared_ptr<Log::ILogger> linkLogger);

  private:
    enum Level { VERBOSE, DEBUG, INFO, WARN, ERROR };
    void log(Level level, const std::string& text);
    void logTagged(Level level, const char* function, const std::string& text);
    void requireTdes();
    bool setOptions();
    bool startsWithMerchant(const char* data, std::size_t count) const;
    void logAnnounced(unsigned long total);
    bool receiveAnswer(std::string& answerFrame);
    bool checkAnswerShape(const std::string& frame, const char* function);

    const FrameLinkTexts& texts;
    int connectTimeoutMs;
    int receiveWaitS;
    PACC::Socket::TCP* socket = nullptr;
    PACC::Socket::Address* address = nullptr;
    my_unique_ptr<Crypto::Manager> crypto;
    std::shared_ptr<Log::ILogger> logger;
};

}  // namespace Server
