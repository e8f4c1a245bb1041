#include "TestClasses.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace quorvant::test {
namespace {

// Filled before main runs, so held by a function: no order of initialisation to rely on.
std::map<std::string, RunClass>& classes()
{
    static std::map<std::string, RunClass> byName;
    return byName;
}

} // namespace

bool addClass(const char* name, RunClass run)
{
    classes().emplace(name, run);
    return true;
}

} // namespace quorvant::test

// usage: EXECUTABLE CLASS [QtTest arguments]
int main(int argc, char** argv)
{
    const auto& classes = quorvant::test::classes();
    const auto found = argc > 1 ? classes.find(argv[1]) : classes.end();
    if (found == classes.end()) {
        std::fprintf(stderr, "usage: %s CLASS [QtTest arguments]; the classes here:", argv[0]);
        for (const auto& entry : classes)
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fputc('\n', stderr);
        return 2;
    }
    // QtTest reads the arguments after the program's name: the class name takes its place.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}
