/*
 * Checks how a call travels from a client's OleObject to the server's AutomationObject, and how a
 * refusal comes back as error text. EchoObject plays the server: it logs a call under the name it
 * resolved, then accepts or refuses it. The tests make calls through get, call and set, then
 * compare the log, the error text or the number of live objects. The log is emptied before each
 * test and the call observer removed after it, so no test sees what another left.
 */
#include "TestFiles.h"
#include "common/Error.h"
#include "export/Spreadsheet.h"
#include "export/automation/OleObject.h"

#include "TestClasses.h"

#include <QtTest>

#include <array>
#include <functional>
#include <vector>

using namespace quorvant;
using namespace quorvant::automation;

namespace {

// What the fake server saw of one call.
struct Received {
    std::string member; // as the server resolved it
    CallKind kind;
    std::vector<Variant> args;
};

// A server object with two members: "Child", read, giving another object, and "Value", set.
class EchoObject : public AutomationObject {
public:
    explicit EchoObject(std::vector<Received>& log)
        : log_(log)
    {
    }

    // Resolving comes first, so an unknown name throws before anything is logged. Logging comes
    // before the checks of kind and count, so a call refused by those still leaves its entry.
    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override
    {
        // The order matters: index 0 is the read member, and the other index falls through to the
        // checks for a set.
        static constexpr std::array<std::string_view, 2> names = { "Child", "Value" };
        const std::size_t which = resolveMember(member, names);
        log_.push_back({ std::string(names[which]), kind, { args.begin(), args.end() } });
        if (which == 0) {
            // Passes for Get and for Call alike, so call("Child") is accepted as well as
            // get("Child"). The arguments of a read are logged but not counted.
            expectRead(kind);
            return Variant(std::make_shared<EchoObject>(log_));
        }
        expectSet(kind);
        // The count includes the value being set: { 3, "new" } passes, while { 1 } is refused.
        expectArgCount(args, 2);
        return {};
    }

private:
    // Shared by reference with every child made from this object, so the log must outlive them
    // all.
    std::vector<Received>& log_;
};

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createsTheServersObjectByProgIdOfAnyCase();
    void resolvesMemberNamesOfAnyCase_data();
    void resolvesMemberNamesOfAnyCase();
    void carriesTheThreeKindsOfCall();
    void refusesUnknownMemberAndWrongUse_data();
    void refusesUnknownMemberAndWrongUse();
    void observerSeesEveryCallBeforeItIsMade();
    void releasesEveryReference();
    void takesEachArgumentInItsOwnTypeOnly();

private:
    std::vector<Received> log_;
};

// A client's hold on a new echo object.
static OleObject newEcho(std::vector<Received>& log)
{
    return OleObject(Variant(std::make_shared<EchoObject>(log)));
}

void TestAutomation::init()
{
    log_.clear();
}

void TestAutomation::cleanup()
{
    // An observer may capture a test's locals by reference. Qt Test runs this even after a failed
    // comparison has left the test early, so the observer does not outlive them into the next
    // test.
    setCallObserver({});
}

void TestAutomation::createsTheServersObjectByProgIdOfAnyCase()
{
    QVERIFY(quorvant::createOleObject(kSpreadsheetProgId).value().object());
    QVERIFY(quorvant::createOleObject("excel.APPLICATION").value().object());
    QCOMPARE(errorOf([] { quorvant::createOleObject("No.Such.Server"); }), "OLE error 800401F3");
    // The objects made above were temporaries, each gone at the end of its statement, so none may
    // still be counted.
    QCOMPARE(AutomationObject::liveCount(), 0u);
}

void TestAutomation::resolvesMemberNamesOfAnyCase_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("value");
    QTest::newRow("as declared") << "Child"
                                 << "Value";
    QTest::newRow("lower case") << "child"
                                << "value";
    QTest::newRow("upper case") << "CHILD"
                                << "VALUE";
    QTest::newRow("mixed") << "cHiLd"
                           << "vALue";
}

void TestAutomation::resolvesMemberNamesOfAnyCase()
{
    QFETCH(QString, child);
    QFETCH(QString, value);
    newEcho(log_).get(child.toStdString()).set(value.toStdString(), { 1, 2 });
    QCOMPARE(log_.size(), 2u);
    QCOMPARE(log_[0].member, "Child");
    QCOMPARE(log_[1].member, "Value");
}

void TestAutomation::carriesTheThreeKindsOfCall()
{
    const OleObject echo = newEcho(log_);
    const OleObject child = echo.get("Child", { 7, "x" });
    child.call("Child");
    child.set("Value", { 3, "new" });

    QCOMPARE(log_.size(), 3u);
    QCOMPARE(log_[0].kind, CallKind::Get);
    QCOMPARE(log_[0].args.size(), 2u);
    QCOMPARE(intArg(log_[0].args[0]), 7);
    QCOMPARE(textArg(log_[0].args[1]), "x");
    QCOMPARE(log_[1].kind, CallKind::Call);
    QVERIFY(log_[1].args.empty());
    QCOMPARE(log_[2].kind, CallKind::Set);
    QCOMPARE(intArg(log_[2].args[0]), 3);
    QCOMPARE(textArg(log_[2].args[1]), "new"); // the value comes last
}

void TestAutomation::refusesUnknownMemberAndWrongUse_data()
{
    QTest::addColumn<std::function<void(const OleObject&)>>("action");
    QTest::addColumn<QString>("message");
    using Action = std::function<void(const OleObject&)>;
    QTest::newRow("unknown member") << Action([](const OleObject& o) { o.call("Quit"); })
                                    << "Method 'Quit' not supported by automation object";
    QTest::newRow("unknown member of a child")
        << Action([](const OleObject& o) { o.get("Child").set("Colour", { 1 }); })
        << "Method 'Colour' not supported by automation object";
    // The name resolves here and only the kind is wrong, hence a different message from that for
    // an unknown name.
    QTest::newRow("set on a read member")
        << Action([](const OleObject& o) { o.set("Child", { 1 }); }) << "Member not found";
    QTest::newRow("read of a set member")
        << Action([](const OleObject& o) { o.get("Value"); }) << "Member not found";
    QTest::newRow("wrong argument count")
        << Action([](const OleObject& o) { o.set("Value", { 1 }); }) << "Invalid number of parameters";
    // The echo object passed in is ignored: the error arises from the empty client object, before
    // any server is reached.
    QTest::newRow("call on an empty variant") << Action([](const OleObject&) {
        const OleObject nothing;
        nothing.call("Child");
    }) << "Variant does not reference an automation object";
}

void TestAutomation::refusesUnknownMemberAndWrongUse()
{
    QFETCH(std::function<void(const OleObject&)>, action);
    QFETCH(QString, message);
    const OleObject echo = newEcho(log_);
    QCOMPARE(errorOf([&] { action(echo); }), message);
}

void TestAutomation::observerSeesEveryCallBeforeItIsMade()
{
    QStringList seen;
    setCallObserver([&](std::string_view member, CallKind kind, std::span<const Variant> args) {
        // The observer gets the name as the caller wrote it, "value", where the server's log would
        // hold the resolved "Value".
        seen << QStringLiteral("%1 %2 %3")
                    .arg(int(kind))
                    .arg(QString::fromUtf8(member.data(), qsizetype(member.size())))
                    .arg(args.size());
    });
    const OleObject echo = newEcho(log_);
    echo.get("Child", { 1 }).set("value", { 1, 2 });
    // The server refuses this name, yet the observer must have seen it, which shows that it runs
    // before the call is made. errorOf absorbs the exception.
    errorOf([&] { echo.call("Nothing"); });

    const QStringList expected { "0 Child 1", "2 value 2", "1 Nothing 0" };
    QCOMPARE(seen, expected);
}

void TestAutomation::releasesEveryReference()
{
    // Counting from a baseline lets the test hold even if other objects are alive when it starts.
    const std::size_t before = AutomationObject::liveCount();
    {
        const OleObject echo = newEcho(log_);
        const OleObject child = echo.get("Child").get("Child");
        // The object between the two reads was a temporary and is gone already.
        QCOMPARE(AutomationObject::liveCount(), before + 2);
        // The third child exists only within this statement and must be released while the
        // exception unwinds.
        errorOf([&] { child.get("Child").call("Quit"); });
    }
    QCOMPARE(AutomationObject::liveCount(), before);
}

void TestAutomation::takesEachArgumentInItsOwnTypeOnly()
{
    QCOMPARE(intArg(25), 25);
    QCOMPARE(boolArg(false), false);
    QCOMPARE(textArg("25"), "25");
    // Nothing is converted: text that reads as a number, a boolean, an empty variant and a null
    // object reference are all refused.
    for (const Variant& notAnInt : { Variant("25"), Variant(true), Variant(), Variant(ObjectRef()) })
        QCOMPARE(errorOf([&] { intArg(notAnInt); }), "Type mismatch");
    // OLE's own VARIANT_TRUE is -1, but an integer -1 still does not count as a boolean.
    QCOMPARE(errorOf([] { boolArg(-1); }), "Type mismatch");
    QCOMPARE(errorOf([] { boolArg("True"); }), "Type mismatch");
    QCOMPARE(errorOf([] { textArg(15); }), "Type mismatch");
}

QUORVANT_TEST_GUILESS_MAIN(TestAutomation)
#include "test_automation.moc"
