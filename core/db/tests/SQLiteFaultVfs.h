#pragma once
// Failures under the database for the tests: a file-system layer of SQLite's (a VFS) over
// the system's own that counts the writes, syncs and locks of every file opened through it
// and fails one of them, the way SQLite tests itself. While a TFaultVfs lives it is the
// default layer, so the program's own connections go through it; connections opened with
// the layer "unix" go around it (the tests' checks read the files that way).
//
// RunUnderEveryFault runs an operation once cleanly to count its calls, then again for
// every kind of failure and every call up to the last one, and hands each outcome to the
// test's check. CatalogDump gives a file's whole content as text to compare states by.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenvail::core::testing {

enum class TFaultPoint { Write = 0, Sync = 1, Lock = 2 };

// One way to fail: which call, what it answers, and whether every later call of its kind
// fails too (a full disk stays full).
struct TFaultKind {
    const char* Name;
    TFaultPoint Point;
    int Result;
    bool Persistent;
};

inline constexpr std::array<TFaultKind, 5> kFaultKinds = {{
    {"write I/O error", TFaultPoint::Write, SQLITE_IOERR_WRITE, false},
    {"disk full", TFaultPoint::Write, SQLITE_FULL, true},
    {"sync I/O error", TFaultPoint::Sync, SQLITE_IOERR_FSYNC, false},
    {"lock busy", TFaultPoint::Lock, SQLITE_BUSY, false},
    {"lock I/O error", TFaultPoint::Lock, SQLITE_IOERR_LOCK, false},
}};

class TFaultVfs {
public:
    TFaultVfs() {
        if (active_ != nullptr) throw std::logic_error("one fault layer at a time");
        real_ = sqlite3_vfs_find(nullptr);
        if (real_ == nullptr) throw std::runtime_error("no default VFS");
        vfs_.iVersion = std::min(real_->iVersion, 3);
        vfs_.szOsFile = static_cast<int>(sizeof(TFile)) + real_->szOsFile;
        vfs_.mxPathname = real_->mxPathname;
        vfs_.zName = "quenvail-faults";
        vfs_.xOpen = &Open;
        vfs_.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) { return Real()->xDelete(Real(), name, syncDir); };
        vfs_.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return Real()->xAccess(Real(), name, flags, out);
        };
        vfs_.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            return Real()->xFullPathname(Real(), name, size, out);
        };
        vfs_.xDlOpen = [](sqlite3_vfs*, const char* name) { return Real()->xDlOpen(Real(), name); };
        vfs_.xDlError = [](sqlite3_vfs*, int size, char* out) { Real()->xDlError(Real(), size, out); };
        vfs_.xDlSym = [](sqlite3_vfs*, void* handle, const char* name) { return Real()->xDlSym(Real(), handle, name); };
        vfs_.xDlClose = [](sqlite3_vfs*, void* handle) { Real()->xDlClose(Real(), handle); };
        vfs_.xRandomness = [](sqlite3_vfs*, int size, char* out) { return Real()->xRandomness(Real(), size, out); };
        vfs_.xSleep = [](sqlite3_vfs*, int micros) { return Real()->xSleep(Real(), micros); };
        vfs_.xCurrentTime = [](sqlite3_vfs*, double* out) { return Real()->xCurrentTime(Real(), out); };
        vfs_.xGetLastError = [](sqlite3_vfs*, int size, char* out) { return Real()->xGetLastError(Real(), size, out); };
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
            return Real()->xCurrentTimeInt64(Real(), out);
        };
        vfs_.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
            return Real()->xSetSystemCall(Real(), name, call);
        };
        vfs_.xGetSystemCall = [](sqlite3_vfs*, const char* name) { return Real()->xGetSystemCall(Real(), name); };
        vfs_.xNextSystemCall = [](sqlite3_vfs*, const char* name) { return Real()->xNextSystemCall(Real(), name); };
        active_ = this;
        if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) {
            active_ = nullptr;
            throw std::runtime_error("cannot register the fault layer");
        }
    }
    ~TFaultVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        active_ = nullptr;
    }
    TFaultVfs(const TFaultVfs&) = delete;
    TFaultVfs& operator=(const TFaultVfs&) = delete;

    // Counts from zero, failing nothing.
    void CountOnly() {
        for (auto& count : calls_) count = 0;
        armed_ = false;
        fired_ = false;
    }
    // Counts from zero and fails the n-th call (from 1) of the kind's point.
    void FailAt(const TFaultKind& kind, int64_t n) {
        CountOnly();
        kind_ = kind;
        failAt_ = n;
        armed_ = true;
    }
    void Off() { armed_ = false; }
    int64_t Calls(TFaultPoint point) const { return calls_[static_cast<size_t>(point)]; }
    // Whether the armed failure happened.
    bool Fired() const { return fired_; }

private:
    struct TFile {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_vfs* Real() { return active_->real_; }
    static sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<TFile*>(file)->real; }

    // The answer for one call of a point: its failure when this is the one.
    static int Hit(TFaultPoint point) {
        TFaultVfs& self = *active_;
        const int64_t n = ++self.calls_[static_cast<size_t>(point)];
        if (!self.armed_ || point != self.kind_.Point) return SQLITE_OK;
        if (n == self.failAt_ || (self.kind_.Persistent && n > self.failAt_)) {
            self.fired_ = true;
            return self.kind_.Result;
        }
        return SQLITE_OK;
    }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* wrapper = reinterpret_cast<TFile*>(file);
        wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        wrapper->real->pMethods = nullptr;
        const int result = Real()->xOpen(Real(), name, wrapper->real, flags, outFlags);
        wrapper->base.pMethods = wrapper->real->pMethods != nullptr ? Methods(wrapper->real->pMethods->iVersion) : nullptr;
        return result;
    }

    static const sqlite3_io_methods* Methods(int version) {
        static const std::array<sqlite3_io_methods, 3> tables = [] {
            std::array<sqlite3_io_methods, 3> all{};
            for (int v = 1; v <= 3; ++v) {
                sqlite3_io_methods& m = all[static_cast<size_t>(v - 1)];
                m.iVersion = v;
                m.xClose = [](sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); };
                m.xRead = [](sqlite3_file* f, void* out, int size, sqlite3_int64 offset) {
                    return RealOf(f)->pMethods->xRead(RealOf(f), out, size, offset);
                };
                m.xWrite = [](sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
                    if (const int fault = Hit(TFaultPoint::Write); fault != SQLITE_OK) return fault;
                    return RealOf(f)->pMethods->xWrite(RealOf(f), data, size, offset);
                };
                m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                    return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
                };
                m.xSync = [](sqlite3_file* f, int flags) {
                    if (const int fault = Hit(TFaultPoint::Sync); fault != SQLITE_OK) return fault;
                    return RealOf(f)->pMethods->xSync(RealOf(f), flags);
                };
                m.xFileSize = [](sqlite3_file* f, sqlite3_int64* out) {
                    return RealOf(f)->pMethods->xFileSize(RealOf(f), out);
                };
                m.xLock = [](sqlite3_file* f, int level) {
                    if (const int fault = Hit(TFaultPoint::Lock); fault != SQLITE_OK) return fault;
                    return RealOf(f)->pMethods->xLock(RealOf(f), level);
                };
                m.xUnlock = [](sqlite3_file* f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); };
                m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                    return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
                };
                m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
                };
                m.xSectorSize = [](sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); };
                m.xDeviceCharacteristics = [](sqlite3_file* f) {
                    return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f));
                };
                if (v >= 2) {
                    m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                        return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
                    };
                    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                        return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
                    };
                    m.xShmBarrier = [](sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); };
                    m.xShmUnmap = [](sqlite3_file* f, int remove) {
                        return RealOf(f)->pMethods->xShmUnmap(RealOf(f), remove);
                    };
                }
                if (v >= 3) {
                    m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int size, void** out) {
                        return RealOf(f)->pMethods->xFetch(RealOf(f), offset, size, out);
                    };
                    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* data) {
                        return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, data);
                    };
                }
            }
            return all;
        }();
        return &tables[static_cast<size_t>(std::clamp(version, 1, 3) - 1)];
    }

    static inline TFaultVfs* active_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_vfs* real_ = nullptr;
    std::array<std::atomic<int64_t>, 3> calls_{};
    std::atomic<bool> armed_{false};
    std::atomic<bool> fired_{false};
    TFaultKind kind_{};
    int64_t failAt_ = 0;
};

// A file's whole content, read around the fault layer: "integrity: <verdict>", the
// user_version, then every table's rows sorted (each value quoted), table by table.
inline std::string CatalogDump(const std::string& file) {
    sqlite3* connection = nullptr;
    // Read-write, so that a journal a failed write left behind is rolled back as any later
    // connection would.
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
        const std::string error = connection ? sqlite3_errmsg(connection) : "cannot open";
        sqlite3_close(connection);
        return "cannot open: " + error;
    }
    const auto rows = [connection](const std::string& sql) {
        std::vector<std::string> lines;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            lines.push_back(std::string("error: ") + sqlite3_errmsg(connection));
            return lines;
        }
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                line += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            lines.push_back(line);
        }
        if (result != SQLITE_DONE) lines.push_back(std::string("error: ") + sqlite3_errmsg(connection));
        sqlite3_finalize(statement);
        return lines;
    };
    std::string dump;
    for (const std::string& line : rows("PRAGMA integrity_check")) dump += "integrity: " + line + "\n";
    for (const std::string& line : rows("PRAGMA user_version")) dump += "version: " + line + "\n";
    for (const std::string& table : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        // Each value quoted, so that kinds stay apart (1 and '1').
        std::vector<std::string> content;
        sqlite3_stmt* columns = nullptr;
        std::string select = "SELECT ";
        if (sqlite3_prepare_v2(connection, ("SELECT * FROM \"" + table + "\" LIMIT 0").c_str(), -1, &columns,
                               nullptr) == SQLITE_OK) {
            for (int i = 0; i < sqlite3_column_count(columns); ++i)
                select += std::string(i ? ", " : "") + "quote(\"" + sqlite3_column_name(columns, i) + "\")";
        }
        sqlite3_finalize(columns);
        content = rows(select + " FROM \"" + table + "\"");
        std::sort(content.begin(), content.end());
        dump += "table " + table + "\n";
        for (const std::string& line : content) dump += "  " + line + "\n";
    }
    sqlite3_close(connection);
    return dump;
}

// What RunUnderEveryFault did: the calls of the clean run, the runs with a failure armed
// and those in which it happened.
struct TFaultSummary {
    std::array<int64_t, 3> Calls{};
    int Runs = 0;
    int Fired = 0;
    std::string Text() const {
        return std::to_string(Calls[0]) + " writes, " + std::to_string(Calls[1]) + " syncs, " +
               std::to_string(Calls[2]) + " locks: " + std::to_string(Runs) + " runs, " + std::to_string(Fired) +
               " failures";
    }
};

// One operation under every failure: setUp makes the files afresh and opens what the
// operation works on (no failure armed), operation runs with the failure armed, tearDown
// closes what setUp opened (disarmed again), and check looks at the files: raised tells
// whether the operation raised. The clean run comes first (check told it did not raise),
// then one run per kind of failure and per call of its point up to the clean run's last.
inline TFaultSummary RunUnderEveryFault(TFaultVfs& vfs, const std::function<void()>& setUp,
                                        const std::function<void()>& operation, const std::function<void()>& tearDown,
                                        const std::function<void(bool raised)>& check) {
    TFaultSummary summary;
    std::array<int64_t, 3> calls{};
    const auto runOnce = [&](const std::function<void()>& arm) {
        setUp();
        arm();
        bool raised = false;
        try {
            operation();
        } catch (const std::exception&) {
            raised = true;
        }
        vfs.Off();
        for (size_t p = 0; p < calls.size(); ++p) calls[p] = vfs.Calls(static_cast<TFaultPoint>(p));
        tearDown();
        return raised;
    };
    {
        SCOPED_TRACE("the clean run");
        const bool raised = runOnce([&] { vfs.CountOnly(); });
        summary.Calls = calls;
        EXPECT_FALSE(raised);
        check(raised);
    }
    for (const TFaultKind& kind : kFaultKinds) {
        for (int64_t n = 1; n <= summary.Calls[static_cast<size_t>(kind.Point)]; ++n) {
            SCOPED_TRACE(std::string(kind.Name) + " at call " + std::to_string(n));
            const bool raised = runOnce([&] { vfs.FailAt(kind, n); });
            ++summary.Runs;
            if (vfs.Fired()) ++summary.Fired;
            check(raised);
            // The first broken run tells all; the rest would repeat it.
            if (::testing::Test::HasFailure()) return summary;
        }
    }
    return summary;
}

}  // namespace quenvail::core::testing
