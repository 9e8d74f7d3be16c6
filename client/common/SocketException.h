// Failure of a client socket operation, carrying its description.
#pragma once

#include <string>
#include <utility>

class SocketException {
  public:
    explicit SocketException(std::string s) : m_s(std::move(s)) {}
    std::string description() const { return m_s; }

  private:
    std::string m_s;
};
