#pragma once

namespace corvane::group
{
// How the registry and other instances act on one instance. The trim operations run
// outside the registry mutex with the target slot marked busy; getTrimDb (from
// readTrimDb) and setLabel run with the mutex held and must never take it again.
class InstanceHooks
{
public:
    virtual ~InstanceHooks() = default;
    virtual void beginTrimGesture() = 0;
    virtual void setTrimDb (float dB) = 0;
    virtual void endTrimGesture() = 0;
    virtual float getTrimDb() = 0;
    // Stores a user label and writes the effective label (at most 63 bytes of UTF-8
    // and a zero) into the 64-byte buffer `out`.
    virtual void setLabel (const char* text, char* out) = 0;
};
} // namespace corvane::group
