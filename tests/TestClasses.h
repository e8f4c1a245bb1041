#pragma once

// The QtTest classes of one test executable: each file adds its class with one of the
// macros below instead of QTEST_MAIN, and the executable runs the class that its first
// argument names (tests/TestMain.cpp), so that ctest shows each class as a test of its own.

#include <QApplication>
#include <QTest>

#include <string>

// A std::string as QByteArray, which a failed QCOMPARE prints.
inline QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// `size` bytes of Windows-1251 words ("Имя ") without a line break: a cell of any length.
inline std::string longText(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "\xC8\xEC\xFF ";
    text.resize(size);
    return text;
}

extern "C" void __asan_init() __attribute__((weak));

namespace quorvant::test {

// Runs one class, with argv as QTest::qExec takes it; returns the process's exit code.
using RunClass = int (*)(int argc, char** argv);

// Returns true, so that a namespace-scope constant can add a class before main runs.
bool addClass(const char* name, RunClass run);

// Whether the libraries under test carry AddressSanitizer, whose allocator keeps freed memory
// and whose shadow memory outgrows an address-space limit. The test code is compiled once,
// without it, and linked either way: the runtime's presence tells.
inline bool addressSanitizerLinked()
{
    return &__asan_init != nullptr;
}

} // namespace quorvant::test

#define QUORVANT_TEST_RUNNER(TestObject, ...)                                                                \
    namespace {                                                                                              \
    [[maybe_unused]] const bool added##TestObject                                                            \
        = quorvant::test::addClass(#TestObject, [](int argc, char** argv) {                                  \
              __VA_ARGS__                                                                                    \
              TestObject tc;                                                                                 \
              return QTest::qExec(&tc, argc, argv);                                                          \
          });                                                                                                \
    }

// With a QApplication, as QTEST_MAIN makes it: fonts measured at 96 dpi.
#define QUORVANT_TEST_MAIN(TestObject)                                                                       \
    QUORVANT_TEST_RUNNER(TestObject, QApplication app(argc, argv); app.setAttribute(Qt::AA_Use96Dpi, true);)
#define QUORVANT_TEST_GUILESS_MAIN(TestObject)                                                               \
    QUORVANT_TEST_RUNNER(TestObject, QCoreApplication app(argc, argv);                                       \
                         app.setAttribute(Qt::AA_Use96Dpi, true);)
#define QUORVANT_TEST_APPLESS_MAIN(TestObject) QUORVANT_TEST_RUNNER(TestObject)
