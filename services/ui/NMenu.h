// A menu whose items the front document window brings up to date just
// before it opens, by the menu's tag: 3 the transcript drawer's item, 7 the
// transfer type's items. A window takes part by being one of the updaters
// below; a tag it has no updater for, or any other tag, changes nothing.
#pragma once

#include <QMenu>

class NTraceStateUpdater {
public:
    virtual ~NTraceStateUpdater() = default;
    virtual void UpdateTraceState(QMenu& menu) = 0;
};

class NTransferTypeUpdater {
public:
    virtual ~NTransferTypeUpdater() = default;
    virtual void UpdateTT(QMenu& menu) = 0;
};

class NMenu final : public QMenu {
    Q_OBJECT
public:
    static constexpr int kTraceStateTag = 3;
    static constexpr int kTransferTypeTag = 7;

    explicit NMenu(const QString& title, QWidget* parent = nullptr);

    void SetTag(int tag) { fTag = tag; }
    int Tag() const { return fTag; }
    // Asks the key window to bring the items up to date (also as the menu opens).
    void UpdateItems();

private:
    int fTag = 0;
};
