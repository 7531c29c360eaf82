// The child process runner: how a child's end is told apart.
#include "host/validate/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace tandem::validate {
namespace {

TEST(ChildProcess, ReportsTheWorksResultAndLastStep) {
    const ChildOutcome outcome = RunInChild({"report",
                                             [](const StepFn& step) {
                                                 step("first");
                                                 // The newline comes back as a space in lastStep, and
                                                 // this step replaces the first one.
                                                 step("second\nline");
                                                 return std::string("PASS\tall good");
                                             }},
                                            10);
    EXPECT_EQ(outcome.end, ChildOutcome::End::Reported);
    EXPECT_EQ(outcome.report, "PASS\tall good");
    EXPECT_EQ(outcome.lastStep, "second line");
}

TEST(ChildProcess, TellsCrashesHangsAndSilentExitsApart) {
    const ChildOutcome crash = RunInChild({"abort",
                                           [](const StepFn& step) -> std::string {
                                               step("about to abort");
                                               std::abort();
                                           }},
                                          10);
    EXPECT_EQ(crash.end, ChildOutcome::End::Crashed);
    EXPECT_EQ(crash.signal, SIGABRT);
    EXPECT_EQ(crash.lastStep, "about to abort");
    // rfind from position 0 is a prefix test: the name must start the text, while the wording
    // after the parenthesis stays free.
    EXPECT_EQ(SignalName(SIGABRT).rfind("SIGABRT (", 0), 0u) << SignalName(SIGABRT);

    const ChildOutcome hang = RunInChild({"hang",
                                          [](const StepFn& step) -> std::string {
                                              step("waiting forever");
                                              // pause returns once a signal handler has run, so
                                              // the loop keeps the child waiting until it is
                                              // killed.
                                              for (;;)
                                                  ::pause();
                                          }},
                                         0.3);
    EXPECT_EQ(hang.end, ChildOutcome::End::TimedOut);
    EXPECT_EQ(hang.lastStep, "waiting forever");
    // The limit is 0.3 s; the bound of 5 s leaves room for a loaded machine and still shows that
    // the wait was cut short.
    EXPECT_LT(hang.seconds, 5.0);

    // _exit ends the child before the lambda can return a report, so status 7 is all that is left;
    // no signal is involved, which separates this end from a crash.
    const ChildOutcome silent =
        RunInChild({"exit", [](const StepFn&) -> std::string { ::_exit(7); }}, 10);
    EXPECT_EQ(silent.end, ChildOutcome::End::Silent);
    EXPECT_EQ(silent.exitCode, 7);
}

} // namespace
} // namespace tandem::validate
