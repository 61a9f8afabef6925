#pragma once

#include <QObject>
#include <QString>
#include <memory>

// Holds one key system-wide, without modifiers, from construction until release(): every
// press of it raises keyPressed() on the GUI thread, whichever program has the focus.
// One backend per platform (X11, Windows, and a fallback that holds nothing).
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    // `vkey` is the Windows virtual-key code of the key: 116, 117, 118 for F5, F6, F7.
    explicit GlobalHotkey(int vkey, QObject* parent = nullptr);
    ~GlobalHotkey() override;

    int vkey() const { return vkey_; }
    bool isHeld() const;
    // Why the key is not held, in a sentence for the user ("F5 is held by another program; it
    // will not start the compiler."), or empty.
    QString failure() const;

    // Lets go of the key; further presses go to other programs. Safe to call twice.
    void release();

    // The key's name as the user reads it ("F5").
    static QString keyName(int vkey);

signals:
    void keyPressed();

public:
    struct Backend;

private:
    int vkey_;
    std::unique_ptr<Backend> backend_;
};

// A problem of the whole session, to be said once at start: no key can be held (a Wayland
// session, no X connection, no backend on this platform), or keys work only in part (X11 keys
// in a Wayland session reach the program only while an X11 program has the focus). Empty when
// keys can be held everywhere.
QString globalHotkeyProblem();
