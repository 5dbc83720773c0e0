#include "browser/ui/BrowserPaneView.h"

#include <QVBoxLayout>

#include "browser/NFileBrowser.h"
#include "browser/ui/ITPathbar.h"
#include "browser/ui/NBrowserOutline.h"
#include "seams/Strings.h"

namespace browser {

namespace {

// The search field's widest, beside the pane's buttons.
constexpr int kFilterWidth = 220;

}  // namespace

BrowserPaneView::BrowserPaneView(NFileBrowser* pane, QWidget* parent)
    : QWidget(parent),
      fOutline(new NBrowserOutline(pane, this)),
      fPlacard(new QLabel(this)),
      fPathBar(new ITPathbar(pane->PathSelector(), this)),
      fFilter(new QLineEdit(this)) {
    setObjectName(QStringLiteral("filePane"));
    fPlacard->setObjectName(QStringLiteral("placard"));
    fPlacard->setContentsMargins(6, 2, 6, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fOutline, 1);
    layout->addWidget(fPathBar);
    layout->addWidget(fPlacard);
    connect(pane, &NFileBrowser::pathSelectorChanged, fPathBar, &ITPathbar::Refill);
    // The placard itself, not this view: the pane may still speak while the view's base is torn down.
    connect(pane, &NFileBrowser::placardChanged, fPlacard, [placard = fPlacard, pane](const QString& text) {
        if (!pane->Typing().Collecting()) placard->setText(text);
    });
    // While letters are typed the placard shows them, then the pane's own text again.
    connect(pane, &NFileBrowser::typeAheadChanged, fPlacard, [placard = fPlacard, pane](const QString& text) {
        placard->setText(text.isEmpty() ? pane->PlacardText() : text);
    });
    fPlacard->setText(pane->PlacardText());
    fFilter->setObjectName(QStringLiteral("filterField"));
    fFilter->setPlaceholderText(pane->Strings().Localized("FilterField"));
    fFilter->setClearButtonEnabled(true);
    fFilter->setMaximumWidth(kFilterWidth);
    fFilter->hide();  // until the window places it
    connect(fFilter, &QLineEdit::textChanged, pane, [pane](const QString& text) { pane->SetFilter(text); });
}

}  // namespace browser
