#include "app/sword.h"

#include <QTest>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using kyrrowen::TSword;
using wm::TwmButton;

Q_DECLARE_METATYPE(TwmButton)

namespace {

using Axes = std::array<float, 3>;

// Records every effect of the sword in one ordered log.
struct Recorder {
  Axes accel{};
  bool rumbleOption = false;
  int draw = 0;
  std::vector<std::string> log;
  std::array<std::string, 3> shown;
  int announced = 0;  // calls of accelReported

  kyrrowen::TSwordPorts Ports() {
    return {
        .accel = [this](int axis) { return accel[static_cast<std::size_t>(axis)]; },
        .setRumble = [this](bool on) { log.push_back(on ? "rumble on" : "rumble off"); },
        .playSound = [this](const std::string& name) { log.push_back("play " + name); },
        .showAxis = [this](int axis, const std::string& text) { shown[static_cast<std::size_t>(axis)] = text; },
        .accelReported = [this] { ++announced; },
        .rumbleOnSwing = [this] { return rumbleOption; },
        .drawSwing = [this] { return draw; },
        .pulseStep = [this] { log.push_back("step"); },
    };
  }
};

std::vector<std::string> Pulse() {
  std::vector<std::string> expected{"rumble on"};
  expected.insert(expected.end(), 21, "step");
  expected.push_back("rumble off");
  return expected;
}

}  // namespace

class SwordTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonAIgnitesThenRetracts() {
    Recorder r;
    TSword sword(r.Ports());
    sword.ButtonDown(TwmButton::wmbA);
    QVERIFY(sword.FBladeOn);
    sword.ButtonDown(TwmButton::wmbA);
    QVERIFY(!sword.FBladeOn);
    QCOMPARE(r.log, (std::vector<std::string>{"play fx4.wav", "play fx5.wav"}));
  }

  void otherButtonsChangeNothing() {
    Recorder r;
    TSword sword(r.Ports());
    for (int b = 1; b < wm::kButtonCount; ++b) sword.ButtonDown(static_cast<TwmButton>(b));
    QVERIFY(!sword.FBladeOn);
    QVERIFY(r.log.empty());
  }

  void armedDetector_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<bool>("swings");
    const float aboveTwo = std::nextafter(2.0f, 3.0f);
    QTest::newRow("x exactly 2.0") << 2.0f << 0.0f << 0.0f << false;
    QTest::newRow("x just above 2.0") << aboveTwo << 0.0f << 0.0f << true;
    QTest::newRow("y above") << 0.0f << 2.5f << 0.0f << true;
    QTest::newRow("z above") << 0.0f << 0.0f << 2.5f << true;
    QTest::newRow("all negative beyond -2") << -3.0f << -3.0f << -3.0f << false;
    QTest::newRow("at rest") << 0.0f << 0.0f << 1.0f << false;
  }
  void armedDetector() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(bool, swings);
    Recorder r;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    r.accel = {x, y, z};
    sword.NewReport();
    QCOMPARE(sword.FSwinging, swings);
    QCOMPARE(r.log.size(), swings ? 1u : 0u);
  }

  void swingingDetector_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<bool>("stillSwinging");
    QTest::newRow("all below 1.0 re-arms") << 0.99f << 0.5f << -2.0f << false;
    QTest::newRow("y at 1.0 keeps swinging") << 0.5f << 1.0f << 0.2f << true;
    QTest::newRow("x above 2.0 keeps swinging") << 2.5f << 0.0f << 0.0f << true;
    QTest::newRow("z at 1.0 keeps swinging") << 0.0f << 0.0f << 1.0f << true;
  }
  void swingingDetector() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(bool, stillSwinging);
    Recorder r;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    sword.FSwinging = true;
    r.accel = {x, y, z};
    sword.NewReport();
    QCOMPARE(sword.FSwinging, stillSwinging);
    QVERIFY(r.log.empty());  // re-arming plays nothing, and no second swing
  }

  void reArmingReportNeverSwingsItself() {
    Recorder r;
    r.draw = 2;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    sword.FSwinging = true;
    r.accel = {0.5f, 0.5f, 0.5f};
    sword.NewReport();
    QVERIFY(!sword.FSwinging);
    r.accel = {2.5f, 0.0f, 0.0f};
    sword.NewReport();
    QCOMPARE(r.log, (std::vector<std::string>{"play Spin 3.wav"}));
    // The same values again (a status report carries none) start no second swing.
    sword.NewReport();
    QCOMPARE(r.log.size(), 1u);
  }

  void bladeOffShowsValuesButNeverSwings() {
    Recorder r;
    TSword sword(r.Ports());
    sword.FSwinging = true;
    r.accel = {3.0f, 0.5f, -0.25f};
    sword.NewReport();
    QVERIFY(sword.FSwinging);
    QVERIFY(r.log.empty());
    QCOMPARE(r.announced, 1);
    sword.ShowAcceleration();
    QCOMPARE(r.shown, (std::array<std::string, 3>{"3", "0.5", "-0.25"}));
  }

  // Each report only announces its values; showing them reads the newest.
  void reportsAnnounceAndShowingTakesTheNewest() {
    Recorder r;
    TSword sword(r.Ports());
    r.accel = {0.5f, 0.5f, 0.5f};
    sword.NewReport();
    r.accel = {0.25f, -1.0f, 1.5f};
    sword.NewReport();
    QCOMPARE(r.announced, 2);
    QCOMPARE(r.shown, (std::array<std::string, 3>{"", "", ""}));
    sword.ShowAcceleration();
    QCOMPARE(r.shown, (std::array<std::string, 3>{"0.25", "-1", "1.5"}));
    QCOMPARE(r.announced, 2);
  }

  void uncalibratedRemoteShowsZerosAndReArms() {
    Recorder r;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    sword.FSwinging = true;
    sword.NewReport();
    sword.ShowAcceleration();
    QCOMPARE(r.shown, (std::array<std::string, 3>{"0", "0", "0"}));
    QVERIFY(!sword.FSwinging);
    QVERIFY(r.log.empty());
  }

  void drawPicksTheSwingSound_data() {
    QTest::addColumn<int>("draw");
    QTest::addColumn<QString>("sound");
    for (int d = 0; d < 5; ++d) QTest::addRow("draw %d", d) << d << QString("Spin %1.wav").arg(d + 1);
  }
  void drawPicksTheSwingSound() {
    QFETCH(int, draw);
    QFETCH(QString, sound);
    Recorder r;
    r.draw = draw;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    r.accel = {2.5f, 0.0f, 0.0f};
    sword.NewReport();
    QCOMPARE(r.log, (std::vector<std::string>{"play " + sound.toStdString()}));
  }

  void swingWithRumbleOptionPulsesAfterTheSound() {
    Recorder r;
    r.rumbleOption = true;
    TSword sword(r.Ports());
    sword.FBladeOn = true;
    r.accel = {0.0f, 3.0f, 0.0f};
    sword.NewReport();
    std::vector<std::string> expected{"play Spin 1.wav"};
    const auto pulse = Pulse();
    expected.insert(expected.end(), pulse.begin(), pulse.end());
    QCOMPARE(r.log, expected);
  }

  void rumblePulseIsTwentyOneSteps() {
    Recorder r;
    TSword sword(r.Ports());
    sword.rumble();
    QCOMPARE(r.log, Pulse());
  }

  void userSeparatorIsUsed() {
    Recorder r;
    TSword sword(r.Ports(), ",");
    r.accel = {1.5f, -0.25f, 1.0f / 3.0f};
    sword.ShowAcceleration();
    QCOMPARE(r.shown, (std::array<std::string, 3>{"1,5", "-0,25", "0,333333343267441"}));
  }
};

QTEST_APPLESS_MAIN(SwordTest)
#include "sword_test.moc"
