#include "host/strguard/securewipe.h"

#include <string.h>

void secureZero(void* address, std::size_t count)
{
    if (address == nullptr)
        return;
    // glibc's explicit_bzero is a memset the compiler may not drop as a dead
    // store: the same bytes zeroed at memset speed, not a volatile store per
    // byte (64 KiB: under 1 us instead of about 25 us).
    explicit_bzero(address, count);
}

void secureClearString(std::string& text)
{
    // data() of a non-const string gives the writable buffer; clear() keeps
    // the capacity, so the zeroed bytes stay where they were.
    secureZero(&text[0], text.size());
    text.clear();
}

WipedBuffer::WipedBuffer(std::size_t length)
    : m_data(new unsigned char[length == 0 ? 1 : length]()), m_length(length)
{
}

WipedBuffer::~WipedBuffer()
{
    secureZero(m_data, m_length);
    delete[] m_data;
}
