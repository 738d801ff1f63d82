/*
 * Keeps a copy of each record delivered to the sink it installs, and gives readers copies taken
 * under its own lock.
 */
#include "host/kfxlogger/kfxlogcapture.h"

// The debug switch is set either way, so passing false turns debug output off until the destructor
// restores it.
KFXLogCapture::KFXLogCapture(bool debug)
    : m_previousDebug(KFXLogger_setDebugEnabled(debug)) {
    m_previous = KFXLogger_setSink([this](const KFXLogRecord& record) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back(record);
    });
}

KFXLogCapture::~KFXLogCapture() {
    // Taking the sink's lock waits out a delivery in progress, so no record reaches the members
    // once they are destroyed.
    KFXLogger_setSink(std::move(m_previous));
    KFXLogger_setDebugEnabled(m_previousDebug);
}

std::vector<KFXLogRecord> KFXLogCapture::records() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records;
}

std::vector<std::string> KFXLogCapture::texts() const {
    std::vector<std::string> out;
    for (const auto& record : records()) out.push_back(record.text);
    return out;
}

std::vector<KFXLogRecord> KFXLogCapture::matching(const std::string& part) const {
    std::vector<KFXLogRecord> out;
    for (const auto& record : records())
        if (record.text.find(part) != std::string::npos) out.push_back(record);
    return out;
}

std::size_t KFXLogCapture::size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records.size();
}

void KFXLogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.clear();
}
