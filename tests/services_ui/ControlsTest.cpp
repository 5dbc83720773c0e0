// The few controls the helpers and the About window use.
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "GuiTest.h"
#include "services/ui/NFormatedTextField.h"
#include "services/ui/NImage.h"
#include "services/ui/NTranspWnd.h"
#include "services/ui/NURLTextField.h"
#include "services/ui/logic/NumberField.h"

namespace {

using guitest::GuiTest;

// The range includes both of its ends, so 1 and 65535 pass while 0 and 65536 fail. Text that
// merely begins with a number, such as "12a" or "2 1", is refused as a whole.
TEST(NumberField, TheWholeTextMustBeANumberWithinTheRange) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // The last case has twenty digits, more than a 64-bit integer holds, so an overflowing
    // conversion has to count as a refusal and not wrap into the range.
    for (const Case& c : {Case{"21", true}, Case{"1", true}, Case{"65535", true}, Case{"0", false},
                          Case{"65536", false}, Case{"2 1", false}, Case{"", false}, Case{"+8", true},
                          Case{"-", false}, Case{"12a", false}, Case{"99999999999999999999", false}})
        EXPECT_EQ(NumberFieldAccepts(QString::fromLatin1(c.text), 1, 65535), c.accepted) << c.text;
}

// 70000 lies above 65535, so the background leaves white but the text stays for the user to
// correct. Checking again with 8080 must bring white back, which shows that the colour follows the
// latest check.
TEST_F(GuiTest, ANumberFieldTurnsRedOutsideItsRangeAndKeepsItsText) {
    QLineEdit field(window);
    field.setText("70000");
    NFormatedTextField::ControlNumberField(&field, 1, 65535);
    EXPECT_NE(field.palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(field.text(), "70000");
    field.setText("8080");
    NFormatedTextField::ControlNumberField(&field, 1, 65535);
    EXPECT_EQ(field.palette().color(QPalette::Base), QColor(Qt::white));
}

// The link's address is the one value compared here; the panel's look goes into the picture. Title
// and link are children of the content view, which its layout arranges.
TEST_F(GuiTest, ATranslucentPanelWithALink) {
    NTranspWnd panel;
    auto* layout = new QVBoxLayout(panel.ContentView());
    auto* title = new QLabel("<b>Ostrel</b>", panel.ContentView());
    layout->addWidget(title);
    auto* link = new NURLTextField(panel.ContentView());
    link->setText("Visit the project's home page");
    link->SetColor(QColor(0x7f, 0xbf, 0xff));
    link->SetAction("https://example.org/ostrel");
    layout->addWidget(link);
    EXPECT_EQ(link->Target(), QUrl("https://example.org/ostrel"));
    panel.resize(300, 110);
    panel.show();
    guitest::Screenshot(&panel, QStringLiteral("translucent-panel"));
}

// An unreadable file gives a null image, and such an image must still carry a name.
TEST(NImage, KeepsItsName) {
    NImage image = NImage::FromFile("/no/such/file.png");
    EXPECT_TRUE(image.isNull());
    image.SetName("srvgrp");
    EXPECT_EQ(image.Name(), "srvgrp");
}

}  // namespace
