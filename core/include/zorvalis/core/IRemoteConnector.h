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
    virtual void Start() = 0;
    // Stops listening and waits until the console's thread has ended.
    virtual void Stop() = 0;
};
