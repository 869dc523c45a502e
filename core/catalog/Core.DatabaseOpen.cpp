// The program's rule for opening its database file: a failure is never silent.
#include <exception>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"

namespace quenvail::core {

namespace {

constexpr const char* kNotSaved = "; nothing changed in this session will be saved";

std::unique_ptr<TDatabase> OpenInMemory(TDatabaseOpenReport& report, const std::string& reason) {
    report.InMemory = true;
    report.Reason = report.Reason.empty() ? reason : report.Reason + ". " + reason;
    return std::make_unique<TDatabase>(":memory:");
}

}  // namespace

std::unique_ptr<TDatabase> TDatabase::Open(const std::string& fileName, TDatabaseOpenReport& report) {
    report = {};
    if (fileName.empty())
        return OpenInMemory(report, std::string("There is no folder for the program's data") + kNotSaved);
    if (fileName == ":memory:") return std::make_unique<TDatabase>(fileName);
    try {
        PreparePrivateFile(fileName);
        std::string detail;
        switch (ProbeDatabaseFile(fileName, kBusyTimeoutMs, detail)) {
            case TFileHealth::Healthy:
                break;
            case TFileHealth::Damaged:
                report.KeptFile = SetAsideDamagedFile(fileName, rtl::Now());
                report.SetAside = true;
                report.Reason = "The database " + fileName + " was damaged (" + detail + "); it was kept as " +
                                report.KeptFile + " and a new, empty database was made";
                break;
            case TFileHealth::Busy:
                return OpenInMemory(report, "The database " + fileName + " is locked by another program (" + detail +
                                                "); it was left untouched" + kNotSaved);
            case TFileHealth::Unusable:
                return OpenInMemory(report, "The database " + fileName + " cannot be used (" + detail +
                                                "); it was left untouched" + kNotSaved);
        }
        return std::make_unique<TDatabase>(fileName);
    } catch (const std::exception& error) {
        return OpenInMemory(report, "The database " + fileName + " cannot be used (" + error.what() + ")" + kNotSaved);
    }
}

}  // namespace quenvail::core
