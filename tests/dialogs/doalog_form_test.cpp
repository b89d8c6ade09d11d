#include "app/error_dialog.h"
#include "dialogs/doalog_form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace dialogs;

namespace {

constexpr int kDesignHeight = 101;
constexpr int kDesignButtonTop = 68;

template <typename T = QWidget>
T* Child(QWidget& dlg, const char* name) {
  T* w = dlg.findChild<T*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no child " << name;
  return w;
}

std::unique_ptr<TfrmDoalog> Shown(const QString& text, TMsgDlgType type) {
  auto dlg = std::make_unique<TfrmDoalog>();
  dlg->Prepare(text, type);
  dlg->show();
  return dlg;
}

// The beep is replaced for every test here, so nothing sounds and the tests can count it.
struct BeepLog {
  static inline int count = 0;
  static inline bool okShownAtBeep = false;
  static void Record() {
    ++count;
    okShownAtBeep = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TfrmDoalog*>(w))
        if (auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("bOk"))) okShownAtBeep = !ok->isHidden();
  }
};

class DoalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BeepLog::count = 0;
    FOldBeep = TfrmDoalog::SetBeep(&BeepLog::Record);
  }
  void TearDown() override { TfrmDoalog::SetBeep(FOldBeep); }

 private:
  TfrmDoalog::BeepFn FOldBeep = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Geometry: the window grows by exactly what the wrapped message grows.

struct GeometryCase {
  const char* name;
  TMsgDlgType type;
  QString text;
  int minLines;  // lines the text needs at least
  int maxLines;
};

QString LongText() {
  // Wider than two caption widths in any plausible font, so it wraps to three lines or more.
  return QStringLiteral("Таблиці результатів зібрано з бази даних і записано у вибрану теку. "
                        "Перебудуйте програму, щоб вона показувала нові дані; старі файли "
                        "таблиць залишилися без змін, а журнал не ведеться.");
}

TEST_F(DoalogTest, WindowGrowsByTheWrappedTextsGrowth) {
  const std::vector<GeometryCase> cases = {
      {"one line", mtInformation, QStringLiteral("Файл вже існує."), 1, 1},
      {"one line, Yes/No", mtConfirmation, QStringLiteral("Зберегти зміни?"), 1, 1},
      {"empty text keeps one line", mtWarning, QString(), 1, 1},
      {"export failure", mtError,
       QStringLiteral("Помилка збереження даних!\rМожливо файл вже відкритий в Excel!"), 2, 2},
      {"three lines by CR", mtInformation, QStringLiteral("перший\rдругий\rтретій"), 3, 3},
      {"three lines by CR LF, Yes/No", mtConfirmation, QStringLiteral("перший\r\nдругий\r\nтретій"), 3, 3},
      {"wrapped", mtWarning, LongText(), 3, 6},
  };

  const int oneLine = TfrmDoalog().findChild<QLabel*>(QStringLiteral("lbCaption"))->height();
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Shown(c.text, c.type);
    auto* caption = Child<QLabel>(*dlg, "lbCaption");
    auto* edEnter = Child<QLineEdit>(*dlg, "edEnter");
    const QFontMetrics fm(caption->font());

    // The caption is tall enough for its lines and no taller than one more line.
    EXPECT_GE(caption->height(), fm.height() * c.minLines);
    EXPECT_LT(caption->height(), fm.lineSpacing() * (c.maxLines + 1));
    EXPECT_EQ(caption->width(), 340);
    EXPECT_EQ(caption->pos(), QPoint(88, 39));

    const int growth = caption->height() - oneLine;
    if (c.maxLines == 1) {
      EXPECT_EQ(growth, 0);
    }
    EXPECT_EQ(dlg->width(), 436);
    EXPECT_EQ(dlg->height(), kDesignHeight + growth);
    EXPECT_EQ(Child(*dlg, "sh")->geometry(), dlg->rect());

    // Every visible button moved down with the bottom edge; the focus box follows and stays
    // covered by the button in front of it.
    const bool yesNo = c.type == mtConfirmation;
    std::vector<QPushButton*> visible;
    for (const char* name : {"bYes", "bNo", "bOk"}) {
      auto* b = Child<QPushButton>(*dlg, name);
      EXPECT_EQ(b->y(), kDesignButtonTop + growth) << name;
      EXPECT_EQ(dlg->height() - b->y(), kDesignHeight - kDesignButtonTop) << name;
      if (b->isVisible()) visible.push_back(b);
    }
    ASSERT_EQ(visible.size(), yesNo ? 2u : 1u);
    QPushButton* front = Child<QPushButton>(*dlg, yesNo ? "bYes" : "bOk");
    EXPECT_TRUE(front->isVisible());
    EXPECT_EQ(edEnter->y(), front->y());
    EXPECT_TRUE(front->geometry().contains(edEnter->geometry()));
    QWidget* atFocusBox = dlg->childAt(edEnter->geometry().center());
    EXPECT_TRUE(atFocusBox == front || front->isAncestorOf(atFocusBox));
    EXPECT_EQ(dlg->focusWidget(), edEnter);
  }
}

TEST_F(DoalogTest, LookFollowsTheMessageType) {
  struct Look {
    TMsgDlgType type;
    QString title;
    QColor colour;
    bool yesNo;
    int beeps;
  };
  const std::vector<Look> looks = {
      {mtWarning, QStringLiteral("Попередження"), QColor(0, 0, 255), false, 0},
      {mtError, QStringLiteral("Помилка"), QColor(255, 0, 0), false, 1},
      {mtInformation, QStringLiteral("Інформація"), QColor(0, 0, 128), false, 0},
      {mtConfirmation, QStringLiteral("Підтвердження"), QColor(0, 128, 0), true, 0},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.title.toStdString());
    BeepLog::count = 0;
    auto dlg = Shown(QStringLiteral("Текст\rу два рядки"), l.type);
    EXPECT_EQ(BeepLog::count, l.beeps);
    if (l.beeps) {
      EXPECT_TRUE(BeepLog::okShownAtBeep) << "the beep comes after the buttons are shown";
    }

    auto* title = Child<QLabel>(*dlg, "lbTitle");
    EXPECT_EQ(title->text(), l.title);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), l.colour);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->pos(), QPoint(88, 14));
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(l.title)) << "title clipped";
    EXPECT_EQ(Child<QLabel>(*dlg, "lbCaption")->text(), QStringLiteral("Текст\nу два рядки"));

    EXPECT_EQ(Child(*dlg, "bYes")->isVisible(), l.yesNo);
    EXPECT_EQ(Child(*dlg, "bNo")->isVisible(), l.yesNo);
    EXPECT_EQ(Child(*dlg, "bOk")->isVisible(), !l.yesNo);

    // As drawn: the 2 px frame in the type's colour around the light grey fill, and the
    // picture on its tile.
    const QImage img = dlg->grab().toImage();
    for (QPoint p : {QPoint(0, 50), QPoint(1, 50), QPoint(200, 0), QPoint(435, 50), QPoint(200, dlg->height() - 1)})
      EXPECT_EQ(img.pixelColor(p), l.colour) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixelColor(2, 50), QColor(226, 226, 226));
    EXPECT_EQ(img.pixelColor(18, 16), QColor(219, 231, 218)) << "picture tile";

    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NEAR(dlg->windowOpacity(), 220.0 / 255.0, 0.005);
  }
}

// ---------------------------------------------------------------------------------------------
// Results: which key or button closes the window, and with what.

TEST_F(DoalogTest, EveryWayOutGivesItsButtonsResult) {
  using Action = std::function<void(TfrmDoalog&)>;
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) -> Action {
    // Cyrillic accelerators carry their text; QTest only derives it for ASCII keys.
    return [k, mods](TfrmDoalog& d) {
      const QString text = k > 0xff ? QString(QChar(k)) : QString();
      if (text.isEmpty())
        QTest::keyClick(d.focusWidget(), k, mods);
      else
        QTest::sendKeyEvent(QTest::Click, d.focusWidget(), k, text, mods);
    };
  };
  const auto click = [](const char* name) -> Action {
    return [name](TfrmDoalog& d) { QTest::mouseClick(Child(d, name), Qt::LeftButton); };
  };
  struct Case {
    const char* name;
    TMsgDlgType type;
    Action action;
    int result;
  };
  const std::vector<Case> cases = {
      {"Escape, warning", mtWarning, key(Qt::Key_Escape), mrOk},
      {"Escape, error", mtError, key(Qt::Key_Escape), mrOk},
      {"Escape, information", mtInformation, key(Qt::Key_Escape), mrOk},
      {"Escape, confirmation", mtConfirmation, key(Qt::Key_Escape), mrNo},
      {"OK clicked", mtInformation, click("bOk"), mrOk},
      {"Yes clicked", mtConfirmation, click("bYes"), mrYes},
      {"No clicked", mtConfirmation, click("bNo"), mrNo},
      {"Alt+O", mtError, key(Qt::Key_O, Qt::AltModifier), mrOk},
      {"Alt+Т", mtConfirmation, key(Qt::Key(0x0422), Qt::AltModifier), mrYes},
      {"Alt+Н", mtConfirmation, key(Qt::Key(0x041D), Qt::AltModifier), mrNo},
      {"closed from outside, information", mtInformation, [](TfrmDoalog& d) { d.close(); }, mrOk},
      {"closed from outside, confirmation", mtConfirmation, [](TfrmDoalog& d) { d.close(); }, mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Shown(QStringLiteral("Текст"), c.type);
    // Accelerators work in the active window only.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    ASSERT_TRUE(dlg->focusWidget());
    c.action(*dlg);
    // An accelerator presses its button visibly, so the click comes a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 2000));
    EXPECT_EQ(dlg->result(), c.result);
  }
}

TEST_F(DoalogTest, EnterNeverAnswers) {
  for (TMsgDlgType type : {mtInformation, mtConfirmation}) {
    SCOPED_TRACE(type);
    auto dlg = Shown(QStringLiteral("Текст"), type);
    auto* edEnter = Child(*dlg, "edEnter");
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(edEnter, k);
    EXPECT_TRUE(dlg->isVisible()) << "Enter in the focus box";

    std::vector<QPushButton*> buttons;
    for (const char* name : {"bYes", "bNo", "bOk"})
      if (auto* b = Child<QPushButton>(*dlg, name); b->isVisible()) buttons.push_back(b);
    for (QPushButton* b : buttons) {
      b->setFocus();
      for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(b, k);
      EXPECT_TRUE(dlg->isVisible()) << "Enter on " << b->objectName().toStdString();
    }
    EXPECT_EQ(dlg->result(), 0);

    // The buttons still take the keyboard otherwise: Space presses the focused one.
    QPushButton* last = buttons.back();
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Space);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), last->objectName() == QLatin1String("bNo") ? mrNo : mrOk);
  }
}

TEST_F(DoalogTest, TabOrderIsNoOkYesThenFocusBox) {
  auto dlg = std::make_unique<TfrmDoalog>();
  QWidget* expected[] = {Child(*dlg, "bNo"), Child(*dlg, "bOk"), Child(*dlg, "bYes"), Child(*dlg, "edEnter")};
  // The order Tab follows: the focus chain without the widgets that never take the focus.
  const auto nextTabStop = [](QWidget* w) {
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(nextTabStop(expected[i]), expected[(i + 1) % std::size(expected)]) << i;
}

// ---------------------------------------------------------------------------------------------
// Dlg and ErrorDlg as the program calls them: modal, destroyed before they return.

void WhenModal(std::function<void(TfrmDoalog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<TfrmDoalog*>(QApplication::activeModalWidget());
    if (!dlg) {
      ADD_FAILURE() << "no message window is shown";
      return;
    }
    act(*dlg);
  });
}

int LiveDialogs() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TfrmDoalog*>(w) != nullptr;
  return n;
}

TEST_F(DoalogTest, DlgShowsModallyAndDestroysTheWindow) {
  WhenModal([](TfrmDoalog& d) {
    EXPECT_EQ(d.MsgType(), mtConfirmation);
    QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(TfrmDoalog::Dlg(QStringLiteral("Так чи ні?"), mtConfirmation), mrNo);
  EXPECT_EQ(LiveDialogs(), 0);

  WhenModal([](TfrmDoalog& d) { QTest::mouseClick(Child(d, "bYes"), Qt::LeftButton); });
  EXPECT_EQ(TfrmDoalog::Dlg(QStringLiteral("Так чи ні?"), mtConfirmation), mrYes);
  EXPECT_EQ(LiveDialogs(), 0);
}

// Keys as the window system delivers them, to whatever has the focus: Enter answers nothing
// at any stop of the tab chain, in the focus box or on a button.
TEST_F(DoalogTest, EnterFromTheKeyboardAnswersNothingWhereverTheFocusIs) {
  int enters = 0;
  WhenModal([&enters](TfrmDoalog& d) {
    QWindow* window = d.windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(d.focusWidget(), Child(d, "edEnter"));
    for (int stop = 0; stop < 3; ++stop) {
      for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(window, k, k == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(d.isVisible()) << "Enter with the focus on " << d.focusWidget()->objectName().toStdString();
        ++enters;
      }
      QTest::keyClick(window, Qt::Key_Tab);
    }
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_EQ(ErrorDlg(QStringLiteral("Помилка збереження даних!")), mrOk);
  EXPECT_EQ(enters, 6);
}

// Without a window manager to activate the window below, the focus was nowhere once the
// message closed, and the next keys were lost.
TEST_F(DoalogTest, FocusReturnsToTheControlThatHadItWhenTheWindowCloses) {
  QMainWindow main;
  auto* edit = new QLineEdit(&main);
  main.setCentralWidget(edit);
  main.show();
  main.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  for (TMsgDlgType type : {mtError, mtConfirmation}) {
    WhenModal([](TfrmDoalog& d) { QTest::keyClick(d.windowHandle(), Qt::Key_Escape); });
    TfrmDoalog::Dlg(QStringLiteral("Текст"), type, &main);
    QApplication::processEvents();  // the window system's activation arrives as an event
    EXPECT_EQ(QApplication::focusWidget(), edit) << type;
    EXPECT_EQ(QApplication::activeWindow(), &main) << type;
  }
}

TEST_F(DoalogTest, DlgSurvivesItsOwnerGoingAway) {
  auto* owner = new QWidget;
  owner->show();
  WhenModal([owner](TfrmDoalog& d) {
    EXPECT_EQ(d.parentWidget(), owner);
    delete owner;  // takes the message window with it
  });
  TfrmDoalog::Dlg(QStringLiteral("Текст"), mtInformation, owner);
  EXPECT_EQ(LiveDialogs(), 0);
}

TEST_F(DoalogTest, ErrorDlgThroughTheHookForCodeWithoutWidgets) {
  InstallErrorDlg();
  WhenModal([](TfrmDoalog& d) {
    EXPECT_EQ(d.MsgType(), mtError);
    EXPECT_EQ(d.parentWidget(), nullptr);
    EXPECT_EQ(Child<QLabel>(d, "lbCaption")->text(),
              QStringLiteral("Помилка збереження даних!\nМожливо файл вже відкритий в Excel!"));
    QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(app::ErrorDlg("Помилка збереження даних!\rМожливо файл вже відкритий в Excel!"), mrOk);
  EXPECT_EQ(BeepLog::count, 1);
  EXPECT_EQ(LiveDialogs(), 0);
  app::SetErrorDlg(nullptr);
}

TEST(ErrorDlgHook, WithoutADialogTheMessageGoesToStandardError) {
  const app::ErrorDlgFn old = app::SetErrorDlg(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(app::ErrorDlg("Помилка завантаження даних! Вибачте..."), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Помилка завантаження даних! Вибачте...\n");

  static std::string seen;
  app::ErrorDlgFn fn = [](const std::string& s) {
    seen = s;
    return 7;
  };
  EXPECT_EQ(app::SetErrorDlg(fn), nullptr);
  EXPECT_EQ(app::ErrorDlg("x"), 7);
  EXPECT_EQ(seen, "x");
  EXPECT_EQ(app::SetErrorDlg(old), fn);
}

// ---------------------------------------------------------------------------------------------
// Placement: over the main window, or on the screen, and always inside the desktop.

TEST_F(DoalogTest, PlacedOverTheMainWindowOrTheScreenAndKeptOnTheDesktop) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QRect desk = screen->availableVirtualGeometry();
  const QRect full = screen->geometry();
  struct Case {
    const char* name;
    bool withMain;
    QRect mainGeometry;
  };
  const std::vector<Case> cases = {
      {"no main window", false, {}},
      {"inside", true, QRect(desk.left() + 100, desk.top() + 50, 500, 300)},
      {"hanging off the top left", true, QRect(desk.left() - 300, desk.top() - 250, 400, 300)},
      {"hanging off the bottom right", true, QRect(desk.right() - 100, desk.bottom() - 50, 400, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMainWindow main;
    if (c.withMain) {
      main.setGeometry(c.mainGeometry);
      main.show();
    }
    const QRect around = c.withMain ? main.frameGeometry() : full;
    auto dlg = Shown(QStringLiteral("перший\rдругий"), mtInformation);
    QPoint want(around.left() + (around.width() - dlg->width()) / 2,
                around.top() + (around.height() - dlg->height()) / 2);
    want.setX(std::clamp(want.x(), desk.left(), desk.right() + 1 - dlg->width()));
    want.setY(std::clamp(want.y(), desk.top(), desk.bottom() + 1 - dlg->height()));
    EXPECT_EQ(dlg->frameGeometry().topLeft(), want);
    EXPECT_TRUE(desk.contains(dlg->frameGeometry()));
  }
}

// ---------------------------------------------------------------------------------------------
// Dragging by the body, never by a button.

TEST_F(DoalogTest, DraggedByItsBodyButNotByAButton) {
  auto dlg = Shown(QStringLiteral("Текст повідомлення"), mtInformation);
  dlg->move(150, 120);
  const QPoint shift(25, 17);

  struct Grip {
    const char* name;
    QPoint at;  // in the control; a null point means its centre
  };
  for (const Grip& g : {Grip{"sh", QPoint(6, 90)}, Grip{"sh", QPoint(420, 8)}, Grip{"im", QPoint(24, 24)},
                        Grip{"lbTitle", {}}, Grip{"lbCaption", QPoint(5, 5)}}) {
    SCOPED_TRACE(g.name);
    QWidget* control = Child(*dlg, g.name);
    const QPoint at = g.at.isNull() ? control->rect().center() : g.at;
    const QPoint start = dlg->pos();
    const QPoint grabbed = control->mapToGlobal(at);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      const QPoint before = dlg->pos();
      QTest::mousePress(control, button, {}, control->mapFromGlobal(grabbed));
      QTest::mouseMove(control, control->mapFromGlobal(grabbed + shift));
      EXPECT_EQ(dlg->pos(), before + shift) << "moved by " << button;
      // The grabbed point stays under the cursor.
      EXPECT_EQ(control->mapToGlobal(at), grabbed + shift);
      QTest::mouseRelease(control, button, {}, control->mapFromGlobal(grabbed + shift));

      // Released: a move the control reports without holding the mouse leaves the window
      // alone, even with a button down.
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grabbed + 3 * shift), Qt::NoButton,
                       button, Qt::NoModifier);
      QApplication::sendEvent(control, &move);
      EXPECT_EQ(dlg->pos(), before + shift);
      dlg->move(start);
    }
  }

  // A press on the button holds the mouse there: neither its own moves nor moves reported by
  // the frame move the window.
  auto* ok = Child<QPushButton>(*dlg, "bOk");
  QWidget* sh = Child(*dlg, "sh");
  const QPoint before = dlg->pos();
  QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(ok, QPoint(10, 10) + shift);
  QTest::mouseMove(sh, QPoint(300, 20));
  EXPECT_EQ(dlg->pos(), before);
  QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(-50, -50));  // off the button: no click
  EXPECT_TRUE(dlg->isVisible());
}

} // namespace
