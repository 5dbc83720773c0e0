// A server that lists in UTC compared from a zone with summer time: a file
// from the other half of the year than today is read at UTC, not an hour
// off, both when it shows its time of day and when it shows its day alone
// (its local copy dated within an hour of midnight, where an hour moves the
// day), from a scripted server and from one of the test servers. The zones
// are made for the day the test runs: summer time covers either today or the
// files and never both, at any date and hour.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ScriptedFtpPeer.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"
#include "transfer/SynchroScriptedPeer.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::Greet;
using synchrotest::Peer;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
// A recent file the server's zone is learned from, and two from the other half of the year:
// one recent enough to show its time of day, one old enough to show its day alone.
constexpr std::int64_t kRecentAge = 3 * kHour;
constexpr std::int64_t kTimedAge = 60 * kDay;
constexpr std::int64_t kDayOnlyAge = 250 * kDay;
constexpr const char* kBytes = "hello";

class ZoneGuard {
public:
    explicit ZoneGuard(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) fOld = old;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ZoneGuard() {
        if (fOld) setenv("TZ", fOld->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> fOld;
};

std::tm Utc(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm fields{};
    (void)gmtime_r(&when, &fields);
    return fields;
}

long LocalOffset(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm fields{};
    (void)localtime_r(&when, &fields);
    return fields.tm_gmtoff;
}

// One hour ahead of UTC, two in summer time from `from` to `to` each year (days of the year, so
// a day or so off in a leap year; the margins around the files are weeks).
std::string ZoneWithSummer(std::int64_t from, std::int64_t to) {
    return "<+01>-1<+02>,"
           + std::to_string(Utc(from).tm_yday) + "/0," + std::to_string(Utc(to).tm_yday) + "/0";
}

// A Unix listing line in the server's zone (UTC): the time of day, or the year for an old file.
std::string Line(const std::string& name, std::int64_t when, bool dayOnly) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm at = Utc(when);
    char date[64];
    if (dayOnly) std::snprintf(date, sizeof date, "%s %2d  %d", kMonths[at.tm_mon], at.tm_mday, at.tm_year + 1900);
    else std::snprintf(date, sizeof date, "%s %2d %02d:%02d", kMonths[at.tm_mon], at.tm_mday, at.tm_hour, at.tm_min);
    return "-rw-r--r--   1 u  g   5 " + std::string(date) + " " + name + "\r\n";
}

std::string Mdtm(std::int64_t when) {
    const std::tm at = Utc(when);
    char text[64];
    std::snprintf(text, sizeof text, "213 %04d%02d%02d%02d%02d%02d", at.tm_year + 1900, at.tm_mon + 1, at.tm_mday,
                  at.tm_hour, at.tm_min, at.tm_sec);
    return text;
}

void Plant(const fs::path& file, std::int64_t when) {
    std::ofstream(file, std::ios::binary) << kBytes;
    const timespec times[2] = {{static_cast<std::time_t>(when), 0}, {static_cast<std::time_t>(when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// The moments of one run: the files' dates and the two zones made for them.
struct SMoments {
    std::int64_t now = std::time(nullptr) / 60 * 60;
    std::int64_t recent = now - kRecentAge;
    std::int64_t timed = now - kTimedAge;
    // Midnight UTC of the old file's day.
    std::int64_t day = (now - kDayOnlyAge) / kDay * kDay;
    std::string summerNow = ZoneWithSummer(now - 20 * kDay, now + 20 * kDay);
    std::string summerThen = ZoneWithSummer(now - kDayOnlyAge - 20 * kDay, now - kTimedAge + 20 * kDay);

    // Under the zone in force: the old file's time, within half an hour of midnight UTC on the
    // side where an hour's shift would change its day.
    std::int64_t Old() const { return LocalOffset(day) > LocalOffset(now) ? day + kDay - kHour / 2 : day + kHour / 2; }
    // The zone in force gives the files another distance from UTC than today.
    void ExpectOtherHalf() const {
        ASSERT_EQ(LocalOffset(recent), LocalOffset(now));
        ASSERT_NE(LocalOffset(timed), LocalOffset(now));
        ASSERT_NE(LocalOffset(day), LocalOffset(now));
    }
};

void ExpectNoPlan(SyncHarness& h) {
    std::vector<std::string> plan;
    for (const SynchroDatabase::SAction& row : h.Plan()) plan.push_back(row.remote + " " + row.local);
    EXPECT_EQ(plan, std::vector<std::string>{}) << h.TranscriptText();
    EXPECT_TRUE(h.Database().Files().empty());
}

TEST(FolderSyncZones, AFileFromTheOtherHalfOfTheYearIsReadAtTheServersZoneNotAnHourOff) {
    const SMoments m;
    struct SCase {
        const char* what;
        std::string zone;
        bool told;  // the user gives the server's zone; otherwise MDTM of the recent file tells it
    };
    for (const SCase& c : {SCase{"summer time now, learned", m.summerNow, false},
                           SCase{"summer time then, learned", m.summerThen, false},
                           SCase{"summer time now, told", m.summerNow, true},
                           SCase{"summer time then, told", m.summerThen, true}}) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ZoneGuard zone(c.zone);
        m.ExpectOtherHalf();
        const std::int64_t old = m.Old();

        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("CWD /top").Send("250 ok");
        peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing");
        peer.SendData(Line("recent.txt", m.recent, false) + Line("timed.txt", m.timed, false) +
                      Line("old.txt", old, true));
        peer.CloseData().Send("226 done");
        if (!c.told) peer.Expect("MDTM /top/recent.txt").Send(Mdtm(m.recent));
        peer.Expect("CWD /").Send("250 ok").Expect("QUIT").Send("221 bye");
        peer.Start();
        {
            SyncHarness h;
            ASSERT_TRUE(h.Open(Peer(peer)));
            static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
            Plant(fs::path(h.local) / "recent.txt", m.recent);
            Plant(fs::path(h.local) / "timed.txt", m.timed);
            Plant(fs::path(h.local) / "old.txt", old);
            SSynchroOptions options = SSynchroOptions::For(EDirection::kBoth, false);
            if (c.told) options.listingOffsetSeconds = static_cast<int>(-LocalOffset(m.now));
            ASSERT_TRUE(h.Compare("/top", options)) << h.TranscriptText();
            ExpectNoPlan(h);
        }
        EXPECT_PEER_OK(peer);
    }
}

// The same files on a server that lists in UTC, as it lists them.
TEST(FolderSyncZones, ATreeMirroredOnAServerListingInUtcIsAlikeInEitherHalfOfTheYear) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    const SMoments m;
    for (const std::string& zoneRule : {m.summerNow, m.summerThen}) {
        SCOPED_TRACE(zoneRule);
        const ZoneGuard zone(zoneRule);
        m.ExpectOtherHalf();
        testsupport::ServerFolder remote(server, "sync-zones");
        ASSERT_TRUE(remote.ok()) << remote.error();
        SyncHarness h;
        for (const auto& [name, when] : {std::pair<std::string, std::int64_t>{"recent.txt", m.recent},
                                         {"timed.txt", m.timed}, {"old.txt", m.Old()}}) {
            ASSERT_TRUE(remote.writeFile(name, kBytes)) << remote.error();
            Plant(remote.local(name), when);
            Plant(fs::path(h.local) / name, when);
        }
        remote.giveToServerUser("");
        ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
        ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kBoth, false))) << h.TranscriptText();
        ExpectNoPlan(h);
    }
}

}  // namespace
