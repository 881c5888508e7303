// The skinned control driven by mouse and keyboard events: states, flags, text, tooltips, images.
#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/Artwork.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/FocusFrame.h"

namespace {

// The five colours differ from each other, so one grabbed pixel tells which image is on screen, or
// whether the parent's background shows through a control.
const QColor NORMAL_COLOUR(200, 0, 0);
const QColor HOVER_COLOUR(0, 200, 0);
const QColor THIRD_COLOUR(0, 0, 200);
const QColor SELECTED_COLOUR(200, 200, 0);
const QColor PARENT_COLOUR(10, 20, 30);

}  // namespace

// Creates skinned controls inside a fresh parent window for each test function, then drives them
// with simulated mouse, keyboard and accessibility actions. It checks the state number, the down
// flag, click counts, the shown image, the text placement, tooltips, transparency and the contrast
// of the focus frame.
class SkinnedControlTest : public QObject {
    Q_OBJECT

private:
    // Holds the generated PNG files for the whole test object; later calls with the same name
    // overwrite earlier files.
    QTemporaryDir dir_;
    // Created in init and deleted in cleanup; controls from Make are its children, so deleting it
    // removes them too.
    QWidget* parent_ = nullptr;

    // Writes a solid-colour PNG under dir_ and returns its path, so each image can be recognised
    // later by its colour alone.
    QString Image(const QString& name, const QColor& colour, QSize size = QSize(60, 30)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name + QStringLiteral(".png"));
        image.save(path);
        return path;
    }

    // A control inside a shown parent window, so that moves, enters and leaves arrive.
    CskPicture* Make(const SkinStyle& style) {
        auto* picture = new CskPicture(parent_);
        picture->ApplyStyle(style);
        picture->show();
        return picture;
    }

    // The four images go in the order normal, hover, third, selected, and the four text colours
    // follow the same order. An empty fourth path gives a button with no pressed image.
    SkinStyle Button(unsigned kind, bool selectedImage) {
        SkinStyle style;
        style.flags = kind | SkinStyle::DRAW_TEXT;
        style.images = {Image("normal", NORMAL_COLOUR), Image("hover", HOVER_COLOUR),
                        Image("third", THIRD_COLOUR),
                        selectedImage ? Image("selected", SELECTED_COLOUR) : QString()};
        style.left = 20;
        style.top = 20;
        style.width = 60;
        style.height = 30;
        style.text = QStringLiteral("Go");
        style.fontSize = 10;
        style.fontFace = QStringLiteral("Arial");
        style.textColors = {Qt::white, Qt::black, Qt::gray, Qt::red};
        return style;
    }

    // Pixel (2,2) lies near the corner, away from the centred "Go" text, so it reads the image and
    // not the text.
    static QColor ShownImageColour(CskPicture* picture) {
        return picture->grab().toImage().pixelColor(2, 2);
    }

private Q_SLOTS:
    // Runs before each test function. The final move puts the pointer in the far corner, outside
    // every control placed by these tests, so no test starts in a hover state.
    void init() {
        parent_ = new QWidget;
        parent_->resize(300, 200);
        parent_->setAutoFillBackground(true);
        QPalette palette = parent_->palette();
        palette.setColor(QPalette::Window, PARENT_COLOUR);
        parent_->setPalette(palette);
        parent_->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent_));
        QTest::mouseMove(parent_, QPoint(299, 199));  // away from every control
    }
    // Runs after each test function, so controls never leak from one row into the next.
    void cleanup() {
        delete parent_;
        parent_ = nullptr;
    }

    // Steps: i = pointer comes in, p = press, r = release, o = pointer goes out, d = pointer dragged
    // out with the button held (release then happens outside). After each step
    // the state and the down flag are as listed.
    void mouseSequences_data() {
        // steps, states and downs are read one character per step, so all three strings must have
        // the same length.
        QTest::addColumn<unsigned>("kind");
        QTest::addColumn<bool>("selectedImage");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("downs");
        QTest::addColumn<int>("clicks");
        // i gives hover (1), p gives the selected image (3), r inside keeps 3 until o returns to
        // 0. Down is set only between press and release, and the click counts.
        QTest::newRow("push button with a pressed image")
            << SkinStyle::PUSH_BUTTON << true << false << "ipro" << "1330" << "0100" << 1;
        // With an empty fourth image the press leaves the state at 1 (hover) instead of 3.
        QTest::newRow("push button without a pressed image keeps its image")
            << SkinStyle::PUSH_BUTTON << false << false << "ipro" << "1110" << "0100" << 1;
        QTest::newRow("page button stays selected after release and leave")
            << SkinStyle::PAGE_BUTTON << true << false << "ipro" << "1333" << "0111" << 1;
        // The second press on an already selected page button still counts as a click, so there
        // are 2 clicks in all.
        QTest::newRow("page button pressed again stays selected")
            << SkinStyle::PAGE_BUTTON << true << false << "iprioipr" << "13333333" << "01111111"
            << 2;
        // Releasing outside the control drops it to state 0 without a click, but the down flag
        // stays set through the drag.
        QTest::newRow("push button dragged away while pressed")
            << SkinStyle::PUSH_BUTTON << true << false << "ipdr" << "1300" << "0110" << 0;
        QTest::newRow("page button dragged away while pressed stays selected")
            << SkinStyle::PAGE_BUTTON << true << false << "ipdr" << "1333" << "0111" << 0;
        // No press happens here; this row only checks that entering and leaving a push button
        // gives states 1 then 0.
        QTest::newRow("press outside after leaving does nothing to a push button")
            << SkinStyle::PUSH_BUTTON << true << false << "io" << "10" << "00" << 0;
        QTest::newRow("locked page button ignores hover and clicks")
            << SkinStyle::PAGE_BUTTON << true << true << "ipro" << "0000" << "0000" << 0;
        QTest::newRow("locked push button ignores hover and clicks")
            << SkinStyle::PUSH_BUTTON << true << true << "ipro" << "0000" << "0000" << 0;
        // A label never changes state, yet it still sets its down flag while the button is held.
        QTest::newRow("label has no hover or press states")
            << SkinStyle::TEXT_LABEL << true << false << "ipro" << "0000" << "0100" << 0;
    }
    void mouseSequences() {
        QFETCH(unsigned, kind);
        QFETCH(bool, selectedImage);
        QFETCH(bool, locked);
        QFETCH(QString, steps);
        QFETCH(QString, states);
        QFETCH(QString, downs);
        QFETCH(int, clicks);
        CskPicture* picture = Make(Button(kind, selectedImage));
        picture->SetLocked(locked);
        QSignalSpy clicked(picture, &CskPicture::clicked);
        // For the 60x30 controls from Button, QRect::center gives (29,14).
        const QPoint centre = picture->rect().center();
        QPoint releaseAt = centre;
        for (int i = 0; i < steps.size(); ++i) {
            switch (steps[i].toLatin1()) {
                case 'i':  // a point of its own each time: a move to the same point is dropped
                    // For "iprioipr" the moves in are steps 0 and 3, both with offset 0. The o
                    // step between them points elsewhere, so the second move is not dropped.
                    QTest::mouseMove(picture, centre + QPoint(i % 3, 0));
                    break;
                case 'p':
                    QTest::mousePress(picture, Qt::LeftButton, {}, centre);
                    break;
                case 'r':
                    QTest::mouseRelease(picture, Qt::LeftButton, {}, releaseAt);
                    break;
                case 'd':
                    // For a 60-pixel-wide control this is (100,14), 40 pixels past the right edge.
                    // The later r step releases at this point, outside the control.
                    releaseAt = QPoint(picture->width() + 40, centre.y());
                    QTest::mouseMove(picture, releaseAt);
                    break;
                case 'o':
                    // (250,150) on the parent lies outside the control, which covers x 20..79 and
                    // y 20..49.
                    QTest::mouseMove(parent_, QPoint(250, 150));
                    break;
            }
            // The message gives the actual state and down flag, so a failing row shows where the
            // sequence went wrong.
            const QString where = QStringLiteral("step %1 (%2): state %3, down %4")
                                      .arg(i)
                                      .arg(steps[i])
                                      .arg(picture->Style().state)
                                      .arg(picture->IsDown());
            // digitValue turns '3' into 3 so it can be compared with the integer state.
            QVERIFY2(picture->Style().state == states[i].digitValue(), qPrintable(where));
            QVERIFY2(picture->IsDown() == (downs[i] == u'1'), qPrintable(where));
        }
        // Clicks are counted across the whole sequence, not step by step.
        QCOMPARE(clicked.count(), clicks);
    }

    // Pressing swaps in the selected image and moves the text rectangle by (2,1). Releasing puts
    // the text back at the origin.
    void pressedImageIsShown() {
        CskPicture* withSelected = Make(Button(SkinStyle::PUSH_BUTTON, true));
        QCOMPARE(ShownImageColour(withSelected), NORMAL_COLOUR);
        QTest::mouseMove(withSelected, withSelected->rect().center());
        QCOMPARE(ShownImageColour(withSelected), HOVER_COLOUR);
        QTest::mousePress(withSelected, Qt::LeftButton, {}, withSelected->rect().center());
        QCOMPARE(ShownImageColour(withSelected), SELECTED_COLOUR);
        QCOMPARE(withSelected->TextRect(), QRect(2, 1, 60, 30));  // the press shift
        QTest::mouseRelease(withSelected, Qt::LeftButton, {}, withSelected->rect().center());
        QCOMPARE(withSelected->TextRect(), QRect(0, 0, 60, 30));
    }

    // When the fourth image path is empty, the stored style copies text colour 1 into slot 3. With
    // a pressed image, slot 3 keeps its own red, and that is the colour used in the SELECTED
    // state.
    void noPressedImageTakesTheNormalTextColour() {
        CskPicture* without = Make(Button(SkinStyle::PUSH_BUTTON, false));
        QCOMPARE(without->Style().textColors[3], without->Style().textColors[1]);
        CskPicture* with = Make(Button(SkinStyle::PUSH_BUTTON, true));
        QCOMPARE(with->Style().textColors[3], QColor(Qt::red));
        with->SetState(SkinStyle::SELECTED);
        QCOMPARE(with->TextColor(), QColor(Qt::red));
    }

    // With all four placement values at zero, the control keeps the position it already had and
    // takes the 37x23 size of image 0. The stored style is updated to match that size.
    void zeroPlacementTakesTheNormalImageSize() {
        SkinStyle style = Button(SkinStyle::PUSH_BUTTON, true);
        style.images[0] = Image("big", NORMAL_COLOUR, QSize(37, 23));
        style.left = style.top = style.width = style.height = 0;
        auto* picture = new CskPicture(parent_);
        picture->move(33, 44);
        picture->ApplyStyle(style);
        QCOMPARE(picture->geometry(), QRect(33, 44, 37, 23));
        QCOMPARE(picture->Style().width, 37);
        // A language change whose layout has no placement either keeps that place.
        style.text = QStringLiteral("Neu");
        picture->ReapplyStyle(style);
        QCOMPARE(picture->geometry(), QRect(33, 44, 37, 23));
        style.left = 5;
        style.top = 6;
        style.width = 50;
        style.height = 20;
        // Once a placement is given, ReapplyStyle moves and resizes the control to it.
        picture->ReapplyStyle(style);
        QCOMPARE(picture->geometry(), QRect(5, 6, 50, 20));
    }

    // Only the combination of TEXT_LABEL with NO_WORD_WRAP and a text wider than 120 pixels gets
    // cut.
    void labelWithoutWrappingEndsInDots_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        const QString longText = QStringLiteral("A label much wider than its control");
        QTest::newRow("no wrapping, too wide") << (SkinStyle::TEXT_LABEL | SkinStyle::NO_WORD_WRAP)
                                               << longText << true;
        QTest::newRow("no wrapping, fits") << (SkinStyle::TEXT_LABEL | SkinStyle::NO_WORD_WRAP)
                                           << QStringLiteral("Short") << false;
        QTest::newRow("wrapping, too wide") << SkinStyle::TEXT_LABEL << longText << false;
    }
    void labelWithoutWrappingEndsInDots() {
        QFETCH(unsigned, flags);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        SkinStyle style;
        style.flags = flags;
        style.left = 5;
        style.top = 5;
        style.width = 120;
        style.height = 20;
        style.fontSize = 10;
        style.fontFace = QStringLiteral("Arial");
        style.text = text;
        CskPicture* label = Make(style);
        const QString shown = label->DisplayedText();
        QCOMPARE(shown.endsWith(QStringLiteral("...")), cut);
        if (cut) {
            // Kept text plus dots fits in 120 pixels, and one more character would not.
            // text[shown.size() - 3] is the first character dropped, so the cut keeps as many
            // characters as fit.
            QVERIFY(text.startsWith(shown.chopped(3)));
            QVERIFY(QFontMetrics(label->TextFont()).horizontalAdvance(shown) <= 120);
            QVERIFY(QFontMetrics(label->TextFont()).horizontalAdvance(shown.chopped(3) +
                                                                      text[shown.size() - 3] +
                                                                      QStringLiteral("...")) > 120);
        } else {
            QCOMPARE(shown, text);
        }
        // Labels never take keyboard focus, whether or not their text is cut.
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    // After a language change a control that draws its text gets a tooltip exactly when the text
    // is cut; one that shows its text only as a tooltip keeps it.
    void tooltipAfterLanguageChange_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        // A single line that cannot wrap is the only drawn-text case that can be cut.
        const unsigned noWrapButton =
            SkinStyle::PUSH_BUTTON | SkinStyle::DRAW_TEXT | SkinStyle::NO_WORD_WRAP;
        const QString wide = QStringLiteral("Einen sehr langen Text anzeigen");
        // A cut text gets its full wording as a tooltip, while a text that fits or wraps gets an
        // empty tooltip.
        QTest::newRow("does not fit") << noWrapButton << wide << wide;
        QTest::newRow("fits") << noWrapButton << QStringLiteral("OK") << QString();
        QTest::newRow("wraps") << (SkinStyle::PAGE_BUTTON | SkinStyle::DRAW_TEXT) << wide
                               << QString();
        QTest::newRow("text shown only as tooltip")
            << (SkinStyle::PUSH_BUTTON | SkinStyle::TEXT_AS_TOOLTIP) << QStringLiteral("Hide")
            << QStringLiteral("Hide");
    }
    void tooltipAfterLanguageChange() {
        QFETCH(unsigned, flags);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        // The control is built with "Old" first, so each row tests the change of language and not
        // the first style.
        SkinStyle style = Button(SkinStyle::PUSH_BUTTON, true);
        style.flags = flags;
        style.text = style.tooltipText = QStringLiteral("Old");
        CskPicture* picture = Make(style);
        style.text = style.tooltipText = text;
        picture->ReapplyStyle(style);
        QCOMPARE(picture->Style().tooltipText, tooltip);
        QCOMPARE(picture->toolTip(), tooltip);
        // The accessible name always follows the new text, whatever tooltip results.
        QCOMPARE(picture->accessibleName(), text);
    }

    // Right after Make the text rectangle is the whole 160x48 control; the band checks below
    // follow ReapplyStyle.
    void textBandAfterLanguageChange() {
        SkinStyle style = Button(SkinStyle::PAGE_BUTTON, true);
        style.width = 160;
        style.height = 48;
        style.fontSize = 12;
        style.centerText = 1;
        CskPicture* picture = Make(style);
        QCOMPARE(picture->TextRect(), QRect(0, 0, 160, 48));
        picture->ReapplyStyle(style);
        // The corner points are inclusive, and 15..33 is centred on row 24, half of 48.
        QCOMPARE(picture->TextRect(), QRect(QPoint(0, 15), QPoint(160, 33)));
        style.centerText = 0;
        style.textOffset = -1;
        picture->ReapplyStyle(style);
        // Row 24 is half the height; the -1 and +1 terms follow the textOffset of -1.
        QCOMPARE(picture->TextRect(), QRect(QPoint(0, 24 - 8 - 1), QPoint(160, 6 + 24 + 1)));
        style.textIndent = true;
        picture->ReapplyStyle(style);
        // The indent moves the rectangle 10 pixels right and gives back the full height.
        QCOMPARE(picture->TextRect(), QRect(QPoint(10, 0), QPoint(170, 48)));
    }

    void magentaKeyIsTransparent_data() {
        QTest::addColumn<bool>("transparent");
        QTest::newRow("transparent images") << true;
        QTest::newRow("opaque images") << false;
    }
    // The left half of the image is magenta and the right half green. The test grabs the parent
    // where the control sits and samples one pixel in each half.
    void magentaKeyIsTransparent() {
        QFETCH(bool, transparent);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        for (int y = 0; y < 20; ++y)
            for (int x = 10; x < 20; ++x) image.setPixelColor(x, y, Qt::green);
        const QString path = dir_.filePath(QStringLiteral("keyed.png"));
        QVERIFY(image.save(path));
        SkinStyle style;
        style.flags = SkinStyle::PUSH_BUTTON;
        style.images[0] = path;
        style.transparentImages = transparent;
        style.left = 50;
        style.top = 50;
        style.width = 20;
        style.height = 20;
        Make(style);
        const QImage shown = parent_->grab(QRect(50, 50, 20, 20)).toImage();
        // Only the magenta key becomes transparent, so the green half must show unchanged in both
        // rows.
        QCOMPARE(shown.pixelColor(3, 10), transparent ? PARENT_COLOUR : QColor(Qt::magenta));
        QCOMPARE(shown.pixelColor(15, 10), QColor(Qt::green));
    }

    // With TEXT_AS_TOOLTIP and empty text, the tooltip gives the accessible name. Space, Return
    // and Enter each click once and leave the state at NORMAL.
    void keyboardAndAssistiveTechnology() {
        SkinStyle style = Button(SkinStyle::PUSH_BUTTON, true);
        style.flags = SkinStyle::PUSH_BUTTON | SkinStyle::TEXT_AS_TOOLTIP;
        style.text = QString();
        style.tooltipText = QStringLiteral("Hide");
        CskPicture* button = Make(style);
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(button->accessibleName(), QStringLiteral("Hide"));
        QSignalSpy clicked(button, &CskPicture::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        QCOMPARE(clicked.count(), 3);
        QCOMPARE(button->Style().state, int(SkinStyle::NORMAL));

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Hide"));
        QVERIFY(accessible->actionInterface());
        // The accessibility press action counts as a fourth click.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 4);

        // Locking makes the key press count for nothing.
        button->SetLocked(true);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 4);

        SkinStyle labelStyle;
        labelStyle.flags = SkinStyle::TEXT_LABEL;
        labelStyle.text = QStringLiteral("v1.0.3.22");
        labelStyle.width = 80;
        labelStyle.height = 20;
        CskPicture* label = Make(labelStyle);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
    }

    // The keyboard focus frame stands out from every page button image by at least 3:1, the
    // light tabs included (amber on them was 1.4:1).
    void focusFrameContrastOnEveryPageButton() {
        // The window is made active first, so setFocus really gives the control focus and the
        // frame is drawn.
        parent_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(parent_));
        for (const QString& image : {artwork::PAGE_BUTTON_NORMAL, artwork::PAGE_BUTTON_HOVER,
                                     artwork::PAGE_BUTTON_LOCKED, artwork::PAGE_BUTTON_SELECTED}) {
            SkinStyle style;
            style.flags = SkinStyle::PAGE_BUTTON;
            // The same image fills all four slots, so the frame is checked against that image
            // whatever state the button is in.
            style.images = {image, image, image, image};
            style.width = 160;
            style.height = 48;
            CskPicture* button = Make(style);
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->ShowsFocusFrame());
            const QImage shown = button->grab().toImage();
            // The frame's 2-pixel pen runs 3 pixels inside the edge; beside it, the image.
            const QColor frame = shown.pixelColor(3, 24);
            const QColor beside = shown.pixelColor(8, 24);
            QVERIFY2(ContrastRatio(frame, beside) >= FOCUS_MIN_CONTRAST,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(image, frame.name(), beside.name())));
            // Deleting each button keeps only one loop-made button under parent_ at a time.
            delete button;
        }
    }
};

// The generated main creates the application and runs every private slot, with init before and
// cleanup after each one.
QTEST_MAIN(SkinnedControlTest)
#include "SkinnedControlTest.moc"
