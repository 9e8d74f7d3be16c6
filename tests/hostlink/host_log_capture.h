// The HOST logger redirected to a scratch file for a test, with its lines read back in clear
// (enciphered bodies deciphered by the log oracle).
#pragma once

#include <string>
#include <vector>

#include "log/HostLogger.h"
#include "log/log_files.h"
#include "log/log_oracle.h"

namespace logtest {

class HostLogCapture {
  public:
    HostLogCapture() {
        Log::Host::initialize("TEST", "HOST", dir_.path(), "host.log", false, false);
    }

    // Level letter and clear text of each line after the logger's own first line.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::vector<std::string> raw = readLines(dir_.path() + "/host.log");
        for (size_t i = 1; i < raw.size(); ++i) {
            Parsed p = parse(raw[i]);
            std::string text = p.body;
            if (p.letter == "D" && !decipherLogBody(p.body, text)) text = "<not deciphered>";
            out.push_back(p.letter + " " + text);
        }
        return out;
    }

  private:
    ScratchDir dir_;
};

}  // namespace logtest
