// Binary values stored as SQL text: the encoding that keeps the bytes 0 and the apostrophe out
// of the text, and a holder that converts between the two forms.
#pragma once

// Encodes n bytes into out, which needs room for 3 + (257 * n) / 254 bytes; writes a
// terminated text free of the bytes 0 and '\'' and returns its length without the terminator.
int sqlite3_encode_binary(const unsigned char* in, int n, unsigned char* out);

// Decodes a text made by sqlite3_encode_binary; returns the number of bytes written, or -1 for
// an invalid escape. May run in place (out == in).
int sqlite3_decode_binary(const unsigned char* in, unsigned char* out);

class CppSQLite3Binary {
  public:
    CppSQLite3Binary();
    ~CppSQLite3Binary();
    CppSQLite3Binary(const CppSQLite3Binary&) = delete;
    CppSQLite3Binary& operator=(const CppSQLite3Binary&) = delete;

    void setBinary(const unsigned char* data, int length);
    void setEncoded(const unsigned char* text);
    const unsigned char* getEncoded();
    const unsigned char* getBinary();
    int getBinaryLength();
    // A buffer for length bytes of binary data, large enough to hold their encoding.
    unsigned char* allocBuffer(int length);
    void clear();

  private:
    unsigned char* buffer_;
    int binaryLength_;
    int bufferLength_;
    int encodedLength_;
    bool encoded_;
};
