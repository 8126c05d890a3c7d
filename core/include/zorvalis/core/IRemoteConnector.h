#pragma once
// The remote console as the core owns it.

class ZorvalisCore;

class IRemoteConnector {
public:
    IRemoteConnector() = default;
    IRemoteConnector(const IRemoteConnector&) = delete;
    IRemoteConnector& operator=(const IRemoteConnector&) = delete;
    virtual ~IRemoteConnector();

    // Reads the console's settings through the core.
    virtual void Initialize(ZorvalisCore* core) = 0;
    // Starts listening; the console serves clients on a thread of its own.
    // False, with an error event, when it cannot listen.
    virtual bool Start() = 0;
    // Stops listening and waits until the console's thread has ended.
    // Always true.
    virtual bool Stop() = 0;
    // 0 created, 1 started, 2 stopped.
    virtual int GetStatus() const = 0;
};
