#include "formula/formula_profiler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formula/formula_hooks.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/test_support.hpp"

namespace {

using namespace formula_profiler;

// Only the addresses of object types matter to the profiler; these are never dereferenced.
char type_storage[2];
// Taking both addresses from one array puts bird below door, so a comparison by address orders
// bird first.
const custom_object_type* const bird =
    reinterpret_cast<const custom_object_type*>(&type_storage[0]);
const custom_object_type* const door =
    reinterpret_cast<const custom_object_type*>(&type_storage[1]);

// These index the names in test_event_name, and the ordering test needs PROCESS to be the lower
// id.
const int PROCESS = 0, DIE = 1;

const std::string& test_type_id(const custom_object_type* type) {
    // Static, because the caller gets a reference that must outlive the call. A type other than
    // bird is named door.
    static const std::string bird_id = "bird", door_id = "door";
    return type == bird ? bird_id : door_id;
}

const std::string& test_event_name(int id) {
    static const std::vector<std::string> names = {"process", "die"};
    // at() turns an id other than 0 and 1 into an exception instead of a read outside the vector.
    return names.at(id);
}

void install_test_names() {
    // Starts from the hooks in force and replaces two of them, so the rest keep working.
    formula_hooks hooks = get_formula_hooks();
    hooks.object_type_id = test_type_id;
    hooks.object_event_name = test_event_name;
    set_formula_hooks(hooks);
}

// Real profiling ticks are blocked, so that only the ticks a scenario makes are counted.
void prepare_profiler() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPROF);
    // The mask applies to this thread and is inherited by threads it starts later, so the
    // scenarios with a std::thread get no timer tick there either. It has to be set before
    // init_profiling, or a real tick could slip in first.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    install_test_names();
}

void start_profiler(const char* output_file) {
    prepare_profiler();
    init_profiling(output_file);
}

// One tick of the profiling timer while the type handles the event, or while nothing is handled
// when the type is null.
void tick(const custom_object_type* type = nullptr, int event_id = PROCESS, bool commands = false) {
    if (type) event_call_stack.push({type, event_id, commands});
    // A plain call is not held back by the blocked signal. The frame is on the stack just for this
    // call, so ticks leave the stack as they found it.
    sigprof_handler(SIGPROF);
    if (type) event_call_stack.pop();
}

// The profiler's state is process-wide and lasts until exit, so every scenario runs in a child
// process of its own; the text it returns comes back framed on standard error.
void expect_scenario(const std::function<std::string()>& scenario, const std::string& expected) {
    // With this style the child is a newly started copy of the test program, not a bare fork, so
    // the scenario meets a profiler that nothing has used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The markers turn the substring match into an exact one: extra text before or after the
    // result would separate them from the expected text.
    EXPECT_EXIT(
        {
            const std::string result = scenario();
            std::cerr << "<<" << result << ">>";
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("<<" + expected + ">>"));
}

TEST(FormulaProfilerTest, FramesOrderByTypeThenEventThenFlag) {
    const std::vector<custom_object_event_frame> ascending = {
        {bird, PROCESS, false}, {bird, PROCESS, true},  {bird, DIE, false},
        {bird, DIE, true},      {door, PROCESS, false}, {door, DIE, true},
    };
    // Each pair is tried both ways and each frame against itself, so equal frames must not be
    // less. The list has bird DIE before door PROCESS, so type outranks event, and bird PROCESS
    // with the flag before bird DIE without it, so event outranks flag.
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " < " << j;
        }
    }
}

TEST(FormulaProfilerTest, EventStackPushesSetsAsideAndRestores) {
    const auto stack = std::make_unique<event_stack>();
    custom_object_event_frame top;
    EXPECT_TRUE(stack->empty());
    EXPECT_FALSE(stack->sample_top(&top));

    stack->push({bird, PROCESS, false});
    stack->push({door, DIE, false});
    // This changes the top frame alone; the bird frame below must keep its flag.
    stack->set_executing_commands(true);
    ASSERT_EQ(stack->size(), 2);
    EXPECT_EQ((*stack)[0].type, bird);
    EXPECT_FALSE((*stack)[0].executing_commands);
    EXPECT_EQ(stack->back().type, door);
    ASSERT_TRUE(stack->sample_top(&top));
    EXPECT_EQ(top.type, door);
    EXPECT_EQ(top.event_id, DIE);
    EXPECT_TRUE(top.executing_commands);

    // The saved frames keep their flags. An event handled in the meantime starts on an empty stack
    // and is popped again before restore puts the saved frames back.
    const std::vector<custom_object_event_frame> saved = stack->set_aside();
    EXPECT_TRUE(stack->empty());
    EXPECT_FALSE(stack->sample_top(&top));
    stack->push({bird, DIE, false});
    stack->pop();

    stack->restore(saved);
    ASSERT_EQ(stack->size(), 2);
    EXPECT_EQ((*stack)[0].type, bird);
    EXPECT_EQ(stack->back().type, door);
    EXPECT_TRUE(stack->back().executing_commands);
    stack->pop();
    ASSERT_TRUE(stack->sample_top(&top));
    EXPECT_EQ(top.type, bird);
}

TEST(FormulaProfilerDeathTest, EventStackMisuseIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stack = std::make_unique<event_stack>();
    EXPECT_DEATH(stack->pop(), "ASSERTION FAILED: pop of an empty object event stack");
    EXPECT_DEATH(stack->set_executing_commands(true),
                 "ASSERTION FAILED: no object event is being handled");
    // On an empty stack the last index is size - 1 = -1, and so is the upper bound in the message.
    EXPECT_DEATH(stack->back(), "ASSERTION FAILED: object event stack index -1 outside 0 to -1");
    // The loop makes capacity + 1 pushes: 4096 fit and the next one is fatal.
    EXPECT_DEATH(
        {
            for (int i = 0; i <= event_stack::capacity; ++i)
                stack->push({bird, PROCESS, false});
        },
        "ASSERTION FAILED: object events nested more than 4096 deep");
}

TEST(FormulaProfilerDeathTest, OffWithoutAFileName) {
    expect_scenario(
        [] {
            prepare_profiler();
            diagnostics::capture printed;
            std::string summary;
            {
                // With a null name the tick below leaves no trace and the summary is empty, not a
                // line of zeros. The block ends the manager's life before the output, the timer
                // and the handler are looked at.
                const manager profiler(nullptr);
                tick(bird);
                summary = get_profile_summary();
            }
            itimerval timer;
            getitimer(ITIMER_PROF, &timer);
            struct sigaction action;
            sigaction(SIGPROF, nullptr, &action);
            std::ostringstream s;
            s << "printed '" << printed.take() << "' summary '" << summary << "' timer "
              << timer.it_interval.tv_usec << " handler "
              << (action.sa_handler == sigprof_handler ? "installed" : "not installed");
            return s.str();
        },
        "printed '' summary '' timer 0 handler not installed");
}

TEST(FormulaProfilerDeathTest, SummaryCountsTypesSinceTheLastSummary) {
    expect_scenario(
        [] {
            start_profiler("");
            std::string result = get_profile_summary() + "|";
            // 25 bird samples, 15 door samples and 60 empty ticks, interleaved.
            for (int i = 0; i < 100; ++i) {
                // In each 20 ticks k gives 5 to bird, 3 to door and 12 to nothing, which over 100
                // ticks makes 25, 15 and 60. Event and flag vary too, but the summary adds up by
                // type.
                const int k = i % 20;
                tick(k < 5 ? bird : k < 8 ? door : nullptr, k % 2, k % 3 == 0);
            }
            result += get_profile_summary() + "|";
            // The summary before this one used up the samples, so this one starts again from zero.
            result += get_profile_summary() + "|";
            // Six samples plus the empty tick make 7 CPU and 6 IN DRQ. On equal counts door is
            // listed before bird, although bird was sampled first.
            for (int i = 0; i < 3; ++i) {
                tick(bird);
                tick(door);
            }
            tick();
            result += get_profile_summary();
            return result;
        },
        "PROFILE: 0 CPU. 0 IN DRQ |PROFILE: 100 CPU. 40 IN DRQ bird 25 door 15 |"
        "PROFILE: 0 CPU. 0 IN DRQ |PROFILE: 7 CPU. 6 IN DRQ door 3 bird 3 ");
}

TEST(FormulaProfilerDeathTest, TicksOfOtherThreadsAreNotCounted) {
    expect_scenario(
        [] {
            start_profiler("");
            std::thread([] { sigprof_handler(SIGPROF); }).join();
            std::string result = get_profile_summary() + "|";
            event_call_stack.push({bird, PROCESS, false});
            std::thread([] { sigprof_handler(SIGPROF); }).join();
            // The same call from the thread that started profiling does count, which shows that
            // the frame was there to be sampled.
            sigprof_handler(SIGPROF);
            event_call_stack.pop();
            return result + get_profile_summary();
        },
        "PROFILE: 0 CPU. 0 IN DRQ |PROFILE: 1 CPU. 1 IN DRQ bird 1 ");
}

TEST(FormulaProfilerDeathTest, SamplingStopsAtTenThousandSamples) {
    expect_scenario(
        [] {
            start_profiler("");
            for (int i = 0; i < 10003; ++i)
                tick(door);
            std::string result = get_profile_summary() + "|";
            // A summary makes no room for more samples: the limit holds for the whole run, so
            // these two ticks are dropped like the three beyond 10000 before them.
            tick();
            tick(bird);
            return result + get_profile_summary();
        },
        "PROFILE: 10000 CPU. 10000 IN DRQ door 10000 |PROFILE: 0 CPU. 0 IN DRQ ");
}

// Samples before the summary appear in its sorted order, later ones as they came.
void record_report_samples() {
    tick(door, DIE, true);
    tick(bird, DIE, true);
    tick(bird, PROCESS);
    tick();
    tick(bird, DIE);
    // Called for its sorting, with the text dropped. The empty ticks before and after it add up to
    // the 2 in the report, so a summary does not reset that total.
    get_profile_summary();
    tick(door, PROCESS);
    tick(bird, PROCESS);
    tick();
}

// The last field is CMD for a frame with executing_commands set and DRQ for one without. Repeated
// frames keep a line each instead of being merged into a count.
const char report_text[] =
    "SAMPLES EMPTY: 2\n"
    "bird:process:DRQ\n"
    "bird:die:DRQ\n"
    "bird:die:CMD\n"
    "door:die:CMD\n"
    "door:process:DRQ\n"
    "bird:process:DRQ\n";

TEST(FormulaProfilerDeathTest, ReportGoesToStandardError) {
    expect_scenario(
        [] {
            // The capture must exist before the start, since the set-up line is part of the
            // expected text.
            diagnostics::capture printed;
            start_profiler("");
            record_report_samples();
            end_profiling();
            return printed.take();
        },
        std::string("SETTING UP PROFILING...\n===\n=== PROFILE REPORT ===\n") + report_text +
            "=== END PROFILE REPORT ===\n");
}

TEST(FormulaProfilerDeathTest, ReportReplacesTheNamedFile) {
    expect_scenario(
        [] {
            const test_folder dir;
            const std::string path = dir / "profile.txt";
            // Old content is put there so that a report appended to it would fail the comparison.
            sys::write_file(path, "an older, longer report that must not survive\n");
            prepare_profiler();
            diagnostics::capture printed;
            {
                // The report is written when the manager is destroyed, so the block must close
                // before the file is read. The file gets the bare report, without the heading
                // lines used on standard error.
                const manager profiler(path.c_str());
                record_report_samples();
            }
            return printed.take() + "|" + sys::read_file(path);
        },
        std::string("SETTING UP PROFILING...\n|") + report_text);
}

// The one scenario on real processor time: the timer must tick every 10 ms and stop at the end.
TEST(FormulaProfilerDeathTest, TimerTicksOnProcessorTime) {
    expect_scenario(
        [] {
            // Not prepare_profiler, which would block the very signal this scenario waits for.
            install_test_names();
            init_profiling("");
            itimerval running;
            getitimer(ITIMER_PROF, &running);
            int ticks = 0;
            // clock() counts processor time, as the profiling timer does, so a busy machine does
            // not use up the 5 seconds while this process waits.
            const std::clock_t give_up = std::clock() + 5 * CLOCKS_PER_SEC;
            // volatile keeps the compiler from removing the loop that burns the processor time.
            volatile unsigned spin = 0;
            while (ticks == 0 && std::clock() < give_up) {
                for (int i = 0; i < 1000000; ++i)
                    spin = spin + i;
                // The text begins "PROFILE: n CPU.", so the first word is skipped and n is read.
                // It stays 0 until a tick has arrived.
                std::istringstream summary(get_profile_summary());
                std::string word;
                summary >> word >> ticks;
            }
            const diagnostics::capture quiet;
            end_profiling();
            itimerval stopped;
            getitimer(ITIMER_PROF, &stopped);
            std::ostringstream s;
            // The microseconds are printed without padding: "0.10000" means 0 seconds and 10000
            // microseconds, which is 10 ms and not a tenth of a second.
            s << "interval " << running.it_interval.tv_sec << "." << running.it_interval.tv_usec
              << " ticked " << (ticks > 0) << " stopped "
              << (stopped.it_value.tv_sec == 0 && stopped.it_value.tv_usec == 0 &&
                  stopped.it_interval.tv_usec == 0);
            return s.str();
        },
        "interval 0.10000 ticked 1 stopped 1");
}

}  // namespace
