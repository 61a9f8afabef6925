#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

// Holds nothing and says why: the fallback where no backend can work, so that the program
// still runs.

namespace {

class NoHotkey : public GlobalHotkey::Backend {
public:
    explicit NoHotkey(const QString& why)
        : why_(why) {}

    bool isHeld() const override { return false; }
    QString failure() const override { return why_; }
    void release() override {}

private:
    QString why_;
};

} // namespace

std::unique_ptr<GlobalHotkey::Backend> makeNoHotkeyBackend(const QString& why) {
    return std::make_unique<NoHotkey>(why);
}
