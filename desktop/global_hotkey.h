#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Holds one key system-wide, without modifiers, from construction until release(): every
// press of it raises keyPressed() on the GUI thread, whichever program has the focus (but
// those that setStartAtOnce handled).
// One backend per platform (X11, the desktop portal, Windows, and a fallback that holds
// nothing), behind global_hotkey_p.h.
class GlobalHotkey : public QObject {
    Q_OBJECT

public:
    // `vkey` is the Windows virtual-key code of the key: 116, 117, 118 for F5, F6, F7.
    // `name` and `description` are what a desktop that lists the program's shortcuts shows
    // ("run", "Run: start the current compiler"); without them, the key's name.
    explicit GlobalHotkey(int vkey, QObject* parent = nullptr);
    GlobalHotkey(int vkey, const QString& name, const QString& description,
                 QObject* parent = nullptr);
    ~GlobalHotkey() override;

    int vkey() const { return vkey_; }
    const QString& name() const { return name_; }
    const QString& description() const { return description_; }
    bool isHeld() const;
    // Why the key is not held, in a sentence for the user ("F5 is held by another program; it
    // will not start the compiler."), or empty.
    QString failure() const;
    // The key as the desktop names it when the desktop chose it (the portal: "F5", or the key
    // the user set instead); empty when the program holds the key itself.
    QString desktopTrigger() const;

    // Lets go of the key; further presses go to other programs. Safe to call twice.
    void release();

    // Where the key is read on a thread of its own (X11), `start` runs there at each press,
    // before the GUI thread hears of it, so that a build can start without waiting for the
    // GUI thread; a press for which it returns true raises no keyPressed(). An empty function
    // ends it: once this returns, `start` is not running and never runs again.
    void setStartAtOnce(std::function<bool()> start);

    // The key's name as the user reads it ("F5").
    static QString keyName(int vkey);

signals:
    void keyPressed();
    // isHeld(), failure() or desktopTrigger() changed after construction: the desktop portal
    // answers later, and its user may change the key at any time.
    void stateChanged();

public:
    struct Backend;

private:
    int vkey_;
    QString name_;
    QString description_;
    std::unique_ptr<Backend> backend_;
};

// A problem of the whole session, to be said once at start: no key can be held (a Wayland
// session, no X connection, no backend on this platform), or keys work only in part (X11 keys
// in a Wayland session reach the program only while an X11 program has the focus). Empty when
// keys can be held everywhere.
QString globalHotkeyProblem();
