/*
    orvalo_bench: runs the real install worker once, in a process of its own, and prints what
    it measured as one line "RESULT key=value ...". bench/bench.py starts it once per
    measurement, so the process's peak resident memory (VmHWM, read right after run()) is the
    worker's and that of no earlier run.

    Usage:
      orvalo_bench install --source DIR --plugins DIR --data DIR [--sync] [--replace-all]
      orvalo_bench stop    --source DIR --plugins DIR --data DIR --watch DIR --after-bytes N

    install  calls run() and times it (with a sync(2) before the clock stops when --sync is
             given, so data still in the page cache is counted), with the processor time
             that run() took (the sync's not included).
    stop     calls run() while a second thread watches the folder --watch; as soon as a file
             there has reached N bytes, mid-copy, it raises the should-exit flag. The figure is
             the time from the raised flag to the end of run().

    Both read the install log afterwards, count its result lines and delete it. The worker's
    window is never shown, but constructing it needs an X display (run under xvfb-run).
*/

#include "install/ThreadWithProgressWindowEx.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    juce::JUCEApplicationBase* noApplication() { return nullptr; }

    double secondsBetween (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double> (to - from).count();
    }

    /** A "VmRSS"-style figure of this process from /proc/self/status, in KiB; -1 if absent. */
    long statusKiB (const char* key)
    {
        long value = -1;
        if (auto* status = std::fopen ("/proc/self/status", "re"))
        {
            char line[256];
            const auto keyLength = std::strlen (key);
            while (std::fgets (line, sizeof (line), status) != nullptr)
                if (std::strncmp (line, key, keyLength) == 0 && line[keyLength] == ':')
                    value = std::strtol (line + keyLength + 1, nullptr, 10);
            std::fclose (status);
        }
        return value;
    }

    /** User and system processor time of this process so far, in seconds. */
    std::pair<double, double> cpuSeconds()
    {
        struct rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
        return { seconds (usage.ru_utime), seconds (usage.ru_stime) };
    }

    struct Options
    {
        juce::String mode, source, plugins, data, watch;
        long long afterBytes = 0;
        bool sync = false, replaceAll = false;
    };

    bool parse (int argc, char** argv, Options& options)
    {
        if (argc < 2)
            return false;
        options.mode = argv[1];

        for (int i = 2; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            const bool hasValue = i + 1 < argc;

            if (arg == "--sync")                        options.sync = true;
            else if (arg == "--replace-all")            options.replaceAll = true;
            else if (arg == "--source" && hasValue)     options.source = juce::String::fromUTF8 (argv[++i]);
            else if (arg == "--plugins" && hasValue)    options.plugins = juce::String::fromUTF8 (argv[++i]);
            else if (arg == "--data" && hasValue)       options.data = juce::String::fromUTF8 (argv[++i]);
            else if (arg == "--watch" && hasValue)      options.watch = juce::String::fromUTF8 (argv[++i]);
            else if (arg == "--after-bytes" && hasValue) options.afterBytes = std::atoll (argv[++i]);
            else return false;
        }

        if (options.source.isEmpty() || options.plugins.isEmpty() || options.data.isEmpty())
            return false;
        if (options.mode == "install")
            return true;
        return options.mode == "stop" && options.watch.isNotEmpty() && options.afterBytes > 0;
    }

    /** What the log says the run did: its result lines by outcome, and whether it ran to the end. */
    struct LogSummary
    {
        std::map<std::string, int> outcomes { { "copied", 0 }, { "replaced", 0 }, { "updated", 0 },
                                              { "ignored", 0 }, { "error", 0 }, { "lines", 0 } };
        bool finished = false;
    };

    LogSummary readAndDeleteLog (ThreadWithProgressWindowEx& worker)
    {
        // A stopped run leaves the stream open, as the controller would find it.
        if (worker.logStream != nullptr)
            worker.logStream->flush();
        worker.logStream.reset();

        LogSummary summary;
        juce::StringArray lines;
        worker.logFile.readLines (lines);

        for (auto& line : lines)
        {
            if (line.isEmpty())
                continue;
            ++summary.outcomes["lines"];
            if (line.startsWith ("> installation Finished"))
                summary.finished = true;
            if (! line.startsWith ("      ") || line.startsWith ("      total number"))
                continue;

            // The outcome follows the last " - " that comes before the result pieces.
            if (line.endsWith ("ignored"))                  ++summary.outcomes["ignored"];
            else if (line.endsWith (" ERROR"))              ++summary.outcomes["error"];
            else if (! line.endsWith (" OK"))               ++summary.outcomes["error"]; // a folder that could not be made
            else if (line.contains (" -  replaced"))        ++summary.outcomes["replaced"];
            else if (line.contains (" - updated"))          ++summary.outcomes["updated"];
            else                                            ++summary.outcomes["copied"];
        }

        worker.logFile.deleteFile();
        return summary;
    }

    void printResult (const juce::String& fields, const ThreadWithProgressWindowEx& worker, const LogSummary& log)
    {
        juce::String line ("RESULT " + fields);
        line << " totalFiles=" << worker.totalFiles
             << " processedFiles=" << worker.processedFiles
             << " updatedFiles=" << worker.updatedFiles
             << " finished=" << (log.finished ? 1 : 0);
        for (auto& [outcome, count] : log.outcomes)
            line << " log_" << outcome << "=" << count;

        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    /** Size of the largest regular file directly in `folder`, or 0. */
    long long largestFileIn (const std::string& folder)
    {
        long long largest = 0;
        if (DIR* listing = opendir (folder.c_str()))
        {
            while (const dirent* entry = readdir (listing))
            {
                struct stat st;
                if (fstatat (dirfd (listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (st.st_mode))
                    largest = std::max (largest, (long long) st.st_size);
            }
            closedir (listing);
        }
        return largest;
    }

    int countEntriesIn (const std::string& folder)
    {
        int count = 0;
        if (DIR* listing = opendir (folder.c_str()))
        {
            while (const dirent* entry = readdir (listing))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    ++count;
            closedir (listing);
        }
        return count;
    }

    int runInstall (ThreadWithProgressWindowEx& worker, const Options& options)
    {
        const auto rssBefore = statusKiB ("VmRSS");
        const auto hwmBefore = statusKiB ("VmHWM");

        const auto cpuBefore = cpuSeconds();
        const auto start = Clock::now();
        worker.run();
        const auto ran = Clock::now();
        // Processor time of the copying alone: the tools' figures do not hold the sync either.
        const auto cpuAfter = cpuSeconds();
        if (options.sync)
            ::sync();
        const auto end = Clock::now();

        // Before the log is read back: that reading is the benchmark's, not the worker's.
        const auto hwmAfter = statusKiB ("VmHWM");
        const auto log = readAndDeleteLog (worker);

        juce::String fields;
        fields << "seconds=" << juce::String (secondsBetween (start, end), 6)
               << " runSeconds=" << juce::String (secondsBetween (start, ran), 6)
               << " userSeconds=" << juce::String (cpuAfter.first - cpuBefore.first, 6)
               << " sysSeconds=" << juce::String (cpuAfter.second - cpuBefore.second, 6)
               << " rssBeforeKiB=" << (juce::int64) rssBefore
               << " hwmBeforeKiB=" << (juce::int64) hwmBefore
               << " vmHwmKiB=" << (juce::int64) hwmAfter;
        printResult (fields, worker, log);
        return 0;
    }

    int runStop (ThreadWithProgressWindowEx& worker, const Options& options)
    {
        const auto watched = options.watch.toStdString();
        std::atomic<bool> runEnded { false };
        std::atomic<bool> signalled { false };
        Clock::time_point signalTime;
        long long bytesAtSignal = 0;

        std::thread stopper ([&]
        {
            constexpr auto pollInterval = std::chrono::microseconds (500);
            while (! runEnded)
            {
                if (const auto size = largestFileIn (watched); size >= options.afterBytes)
                {
                    bytesAtSignal = size;
                    signalTime = Clock::now();
                    worker.signalThreadShouldExit();
                    signalled = true;
                    return;
                }
                std::this_thread::sleep_for (pollInterval);
            }
        });

        const auto start = Clock::now();
        worker.run();
        const auto end = Clock::now();
        runEnded = true;
        stopper.join();

        const auto hwmAfter = statusKiB ("VmHWM");
        const auto log = readAndDeleteLog (worker);
        const auto leftOver = countEntriesIn (watched);

        juce::String fields;
        fields << "signalled=" << (signalled ? 1 : 0)
               << " stopSeconds=" << juce::String (signalled ? secondsBetween (signalTime, end) : -1.0, 6)
               << " runSeconds=" << juce::String (secondsBetween (start, end), 6)
               << " bytesAtSignal=" << (juce::int64) bytesAtSignal
               << " entriesLeftInWatched=" << leftOver
               << " vmHwmKiB=" << (juce::int64) hwmAfter;
        printResult (fields, worker, log);
        return 0;
    }
}

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr,
                      "usage: orvalo_bench install --source DIR --plugins DIR --data DIR [--sync] [--replace-all]\n"
                      "       orvalo_bench stop --source DIR --plugins DIR --data DIR --watch DIR --after-bytes N\n");
        return 2;
    }

    // Makes JUCE treat this process as a standalone app, which installs its X error handler.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;

    int result = 0;
    {
        ThreadWithProgressWindowEx worker (nullptr);
        worker.sourcePath = options.source;
        worker.pluginsPath = options.plugins;
        worker.dataPath = options.data;
        worker.replaceAllFiles = options.replaceAll;

        result = options.mode == "install" ? runInstall (worker, options) : runStop (worker, options);
    }
    return result;
}
