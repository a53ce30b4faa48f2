#pragma once

// A TCP port on 127.0.0.1 that takes connections and never says a word:
// the kernel completes each handshake into the listen queue, and nothing
// ever reads or answers. Closed with the object.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};
