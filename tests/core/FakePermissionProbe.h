#pragma once

#include "platform/PermissionProbe.h"

// A probe whose answers the test sets.
class FakePermissionProbe final : public tolvan::PermissionProbe {
public:
    bool keys = false;
    bool screen = false;
    bool sound = false;
    int reads = 0;

    bool accessibility() override { ++reads; return keys; }
    bool screenRecording() override { ++reads; return screen; }
    bool microphone() override { ++reads; return sound; }
};
