// Keeps the machine from going to sleep on its own while transfers run.
#pragma once

class IdleSleepInhibitor {
public:
    virtual ~IdleSleepInhibitor() = default;
    // Asks that idle sleep wait; answers false when nobody can be asked.
    virtual bool Acquire() = 0;
    // Lets idle sleep happen again.
    virtual void Release() = 0;
};
