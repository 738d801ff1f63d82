#pragma once
// Wiping of plain copies of secrets. The stores are volatile, so the compiler
// cannot drop them as dead writes before a buffer is freed or reused.

#include <cstddef>
#include <string>

// Writes count zero bytes from address on, one byte at a time; a count of 0
// (or a null address) touches nothing.
void secureZero(void* address, std::size_t count);

// Zeroes every character of the string's current content and sets its length
// to 0; the string keeps its buffer.
void secureClearString(std::string& text);

// Owner of a heap byte buffer that is zeroed before it is freed, on every path.
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t length);
    ~WipedBuffer();
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t length() const { return m_length; }

private:
    unsigned char* m_data;
    std::size_t m_length;
};
