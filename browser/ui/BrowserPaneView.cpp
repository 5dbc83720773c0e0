#include "browser/ui/BrowserPaneView.h"

#include <QVBoxLayout>

#include "browser/NFileBrowser.h"
#include "browser/ui/NBrowserOutline.h"

namespace browser {

BrowserPaneView::BrowserPaneView(NFileBrowser* pane, QWidget* parent)
    : QWidget(parent), fOutline(new NBrowserOutline(pane, this)), fPlacard(new QLabel(this)) {
    setObjectName(QStringLiteral("filePane"));
    fPlacard->setObjectName(QStringLiteral("placard"));
    fPlacard->setContentsMargins(6, 2, 6, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fOutline, 1);
    layout->addWidget(fPlacard);
    connect(pane, &NFileBrowser::placardChanged, fPlacard, &QLabel::setText);
    fPlacard->setText(pane->PlacardText());
}

}  // namespace browser
