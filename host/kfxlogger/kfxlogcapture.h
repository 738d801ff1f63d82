// Collects every recorded line for as long as it lives: the seam through which
// tests (and hosts that keep lines in memory) read the log.
#pragma once

#include "host/kfxlogger/kfxlogger.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class KFXLogCapture {
public:
    // Installs itself as the sink and, when `debug` is true, turns debug output
    // on; the destructor puts back the previous sink and debug state.
    explicit KFXLogCapture(bool debug = false);
    ~KFXLogCapture();
    KFXLogCapture(const KFXLogCapture&) = delete;
    KFXLogCapture& operator=(const KFXLogCapture&) = delete;

    std::vector<KFXLogRecord> records() const;
    std::vector<std::string> texts() const;
    // Records whose text contains `part`.
    std::vector<KFXLogRecord> matching(const std::string& part) const;
    bool contains(const std::string& part) const { return !matching(part).empty(); }
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<KFXLogRecord> m_records;
    KFXLogSink m_previous;
    bool m_previousDebug;
};
