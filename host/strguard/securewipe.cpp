#include "host/strguard/securewipe.h"

void secureZero(void* address, std::size_t count)
{
    if (address == nullptr)
        return;
    volatile unsigned char* p = static_cast<volatile unsigned char*>(address);
    for (std::size_t i = 0; i < count; ++i)
        p[i] = 0;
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
