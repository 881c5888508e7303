// The busy window with its animation, and the prompt edit.
#include <QMovie>
#include <QTemporaryFile>
#include <QtTest>

#include "ui/controls/CPictureEx.h"
#include "ui/controls/CProgressDlg.h"
#include "ui/controls/CPromptEdit.h"

// Qt Test cases for the busy window and its animated picture, for the GIF loader's refusals and
// for the prompt edit. The busy window is checked for its fixed size, its cut corners and a movie
// that advances on its own. The prompt tests check that the placeholder shows only while the text
// is empty, that typed text is trimmed by GetText but kept raw in text(), and how SetPrompt's
// enabled flag and colour kind set the placeholder and its colour. promptSettings runs once for
// each row that promptSettings_data adds.
class BusyAndPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void busyWindowIsRoundedAndFilledByItsAnimation() {
        QWidget page;
        page.resize(703, 370);
        // The busy window is a child of the page, so it is deleted with the page at the end of the
        // test.
        auto* busy = new CProgressDlg(&page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(busy->geometry(), QRect(0, 0, 250, 65));
        QVERIFY(busy->windowFlags() & Qt::FramelessWindowHint);
        const QRegion shape = busy->mask();
        // These are the four corner pixels of the 250×65 window; the points below lie on the edges
        // or at the centre, away from the corners, and must stay inside the mask.
        for (const QPoint corner : {QPoint(0, 0), QPoint(249, 0), QPoint(0, 64), QPoint(249, 64)})
            QVERIFY2(!shape.contains(corner), "corners are cut");
        for (const QPoint inside : {QPoint(125, 32), QPoint(13, 0), QPoint(0, 32), QPoint(249, 32)})
            QVERIFY(shape.contains(inside));

        const CPictureEx* picture = busy->Picture();
        QCOMPARE(picture->geometry(), busy->rect());
        QVERIFY(picture->Movie());
        QCOMPARE(picture->Movie()->state(), QMovie::Running);
        QCOMPARE(picture->Movie()->currentImage().size(), QSize(250, 65));
        QVERIFY(picture->Movie()->frameCount() > 1);
        // It plays: another frame comes within a few frame delays.
        const int first = picture->Movie()->currentFrameNumber();
        // Polls until the frame number changes, failing after 2000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(picture->Movie()->currentFrameNumber() != first, 2000);
    }

    void pictureRefusesWhatIsNoGif() {
        CPictureEx picture;
        // Neither a missing file nor a file holding only the GIF signature loads, and Draw then
        // fails as well.
        QVERIFY(!picture.Load(QStringLiteral(":/artwork/none.gif")));
        QTemporaryFile notAPicture;
        QVERIFY(notAPicture.open());
        notAPicture.write("GIF89a but nothing after the signature");
        notAPicture.close();
        QVERIFY(!picture.Load(notAPicture.fileName()));
        QVERIFY(!picture.Draw());
    }

    void promptShownWhileEmpty() {
        QWidget window;
        auto* edit = new CPromptEdit(&window);
        // The second edit gives the test somewhere to move the focus away from the prompt edit.
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(edit->placeholderText(), QStringLiteral("<Enter Text Here>"));
        QVERIFY(edit->IsShowingPrompt());
        QCOMPARE(edit->GetText(), QString());

        edit->setFocus();
        QCOMPARE(edit->text(), QString());  // nothing to remove when it gets the focus
        QTest::keyClicks(edit, QStringLiteral("  admin "));
        QVERIFY(!edit->IsShowingPrompt());
        // GetText trims the spaces, while text() keeps them, as the check after the focus change
        // shows.
        QCOMPARE(edit->GetText(), QStringLiteral("admin"));
        other->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("  admin "));  // user text stays

        // A user text equal to the prompt is the user's, not the prompt.
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("<enter text here>"));
        other->setFocus();
        QCOMPARE(edit->GetText(), QStringLiteral("<enter text here>"));
        // Clearing the text brings the prompt back.
        edit->clear();
        QVERIFY(edit->IsShowingPrompt());
    }

    void promptSettings_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << true << int(CPromptEdit::RED) << "<Enter password>"
                             << QColor(255, 0, 0);
        QTest::newRow("grey") << true << int(CPromptEdit::GREY_TEXT) << "<Enter password>"
                              << QLineEdit().palette().color(QPalette::Disabled, QPalette::Text);
        // A disabled prompt gives an empty placeholder, but the colour for its kind is still
        // applied.
        QTest::newRow("disabled") << false << int(CPromptEdit::RED) << "" << QColor(255, 0, 0);
    }
    void promptSettings() {
        QFETCH(bool, enabled);
        QFETCH(int, kind);
        QFETCH(QString, placeholder);
        QFETCH(QColor, colour);
        CPromptEdit edit;
        edit.SetPrompt(QStringLiteral("<Enter password>"), enabled, kind);
        QCOMPARE(edit.placeholderText(), placeholder);
        QCOMPARE(edit.GetPromptText(), QStringLiteral("<Enter password>"));
        QCOMPARE(edit.IsShowingPrompt(), enabled);
        QCOMPARE(edit.PromptColor(), colour);
        QCOMPARE(edit.palette().color(QPalette::PlaceholderText), colour);
        // 77 is no known colour kind: it is stored and reported back, but the colour stays as it
        // was.
        edit.SetPromptColorKind(77);  // unknown kinds keep the colour
        QCOMPARE(edit.PromptColor(), colour);
        QCOMPARE(edit.GetPromptColorKind(), 77);
    }
};

QTEST_MAIN(BusyAndPromptTest)
#include "BusyAndPromptTest.moc"
