#include "app/core/streams.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/track_index.hpp"
#include "tests/support/gzip_bomb.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qov;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

Pairs listed(const TrackIndex& index) { return Pairs(index.entries().begin(), index.entries().end()); }

// The index file read as a reader that knows nothing of journals does.
Pairs plainIndexFile(const QString& path) {
    Pairs out;
    FileInputStream in(path, true);
    in.open("r");
    LineReader reader(&in);
    QString line;
    if (!reader.readLine(line) || line != "dir,name") return out;
    QString key;
    while (reader.readLine(key) && reader.readLine(line)) out.emplace_back(key, line);
    return out;
}

void writePlainIndexFile(const QString& path, const Pairs& pairs) {
    FileOutputStream out(path, true);
    out.open("w");
    writeLine(out, "dir,name");
    for (const auto& p : pairs) {
        writeLine(out, p.first);
        writeLine(out, p.second);
    }
    out.close();
}

// Runs the changes in a child process that then ends without closing the
// index, so the journal stays as a crash leaves it.
void changeWithoutClosing(const QString& path, const std::function<void(TrackIndex&)>& change) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* index = new TrackIndex(path);
        change(*index);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The changes a child makes in the crash test, numbered: mostly new
// entries, some removed and some renamed later.
void change(int n, const std::function<void(char, const QString&, const QString&)>& apply) {
    if (n % 5 == 3) {
        apply('-', QString("k%1.tdir").arg(n - 3), QString());
    } else if (n % 5 == 4) {
        apply('+', QString("k%1.tdir").arg(n - 2), QString("Renamed %1 \xc3\xa9\t!").arg(n));
    } else {
        apply('+', QString("k%1.tdir").arg(n), QString("Route %1").arg(n));
    }
}

void applyTo(Pairs& pairs, char op, const QString& key, const QString& name) {
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
    if (op == '-') {
        if (it != pairs.end()) pairs.erase(it);
    } else if (it != pairs.end()) {
        it->second = name;
    } else {
        pairs.emplace_back(key, name);
    }
}

} // namespace

// A process killed at any moment, in an append or while the journal is
// folded into the index file, loses no change that it finished: the index
// read afterwards holds every finished change and at most the one under way.
TEST(TrackIndexCrash, AKilledWriterLosesNoFinishedChange) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/myroutes.txt";
    std::mt19937 random(11);
    Pairs expected;
    int next = 0;
    int compactedRounds = 0;
    for (int round = 0; round < 30; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Folded every few records, so kills land in that step too.
            TrackIndex index(path, 6);
            for (int n = next;; ++n) {
                change(n, [&](char op, const QString& key, const QString& name) {
                    if (op == '-') {
                        index.remove(key);
                    } else {
                        index.put(key, name);
                    }
                });
                if (::write(pipeFds[1], &n, sizeof n) != sizeof n) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        // Paced: the kill lands at a random moment.
        ::usleep(useconds_t(std::uniform_int_distribution<int>(1000, 30000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        int done = next - 1;
        for (int n = 0; ::read(pipeFds[0], &n, sizeof n) == sizeof n;) done = n;
        ::close(pipeFds[0]);

        for (int n = next; n <= done; ++n)
            change(n, [&](char op, const QString& key, const QString& name) { applyTo(expected, op, key, name); });
        Pairs oneMore = expected;
        change(done + 1, [&](char op, const QString& key, const QString& name) { applyTo(oneMore, op, key, name); });
        compactedRounds += QFileInfo::exists(path) ? 1 : 0;

        TrackIndex index(path);
        const Pairs now = listed(index);
        ASSERT_TRUE(now == expected || now == oneMore)
            << "round " << round << ": " << now.size() << " entries after change " << done << ", expected "
            << expected.size() << " or " << oneMore.size();
        expected = now;
        next = done + 2;
    }
    EXPECT_GT(compactedRounds, 0);
    EXPECT_GT(expected.size(), 10u) << "the children made changes";
}

// Damaged or stale journals: each case gives the list shown, and a change
// made after it is kept beside what was read.
TEST(TrackIndexJournal, DamagedOrStaleJournalsKeepWhatIsWhole) {
    const Pairs start{{"a.tdir", "Alpha"}, {"b.tdir", "Bravo"}};
    struct Case {
        const char* name;
        std::function<void(const QString& index, QByteArray& journal)> damage;
        Pairs shown;
    };
    const std::vector<Case> cases{
        {"whole", [](const QString&, QByteArray&) {}, {{"a.tdir", "Alpha"}, {"c.tdir", "Charlie"}, {"d.tdir", "Delta"}}},
        {"last record cut short", [](const QString&, QByteArray& j) { j.chop(5); },
         {{"a.tdir", "Alpha"}, {"c.tdir", "Charlie"}}},
        {"a record overwritten",
         [](const QString&, QByteArray& j) { j[j.indexOf("Charlie")] = 'X'; },
         {{"a.tdir", "Alpha"}}},
        {"index file replaced since",
         [](const QString& index, QByteArray&) { writePlainIndexFile(index, {{"z.tdir", "Zulu"}}); },
         {{"z.tdir", "Zulu"}}},
        {"not a journal", [](const QString&, QByteArray& j) { j = "garbage\n"; }, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/myroutes.txt";
        writePlainIndexFile(path, start);
        changeWithoutClosing(path, [](TrackIndex& index) {
            index.remove("b.tdir");
            index.put("c.tdir", "Charlie");
            index.put("d.tdir", "Delta");
        });
        QFile file(path + ".jnl");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray journal = file.readAll();
        file.close();
        c.damage(path, journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(journal);
        file.close();

        Pairs shown;
        {
            TrackIndex index(path);
            EXPECT_EQ(listed(index), c.shown);
            shown = listed(index);
            changeWithoutClosing(path, [](TrackIndex& later) { later.put("e.tdir", "Echo"); });
        }
        shown.emplace_back("e.tdir", "Echo");
        TrackIndex again(path);
        EXPECT_EQ(listed(again), shown);
    }
}

// Line breaks in a text would break the index file's lines, and a carriage
// return before a line's end reads as part of that end: the list holds each
// text on one line, so that it reads back as it was listed, with the
// entries after it.
TEST(TrackIndexJournal, TextsOfTheListStayOnOneLine) {
    const struct {
        const char* what;
        const char* given;
        const char* listed;
    } cases[] = {
        {"a line feed", "Two\nlines", "Two lines"},
        {"a carriage return at the end", "Sail\r", "Sail "},
        {"a carriage return inside", "A\rB", "A B"},
        {"a Windows line end", "Bay\r\n", "Bay  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/mywaypts.txt";
        const Pairs expected{{"w1.tdir", c.listed}, {"w2.tdir", "Next"}};
        {
            TrackIndex index(path);
            index.put("w1.tdir", c.given);
            index.put("w2.tdir", "Next");
            EXPECT_EQ(listed(index), expected);
        }
        EXPECT_EQ(plainIndexFile(path), expected);
        TrackIndex again(path);
        EXPECT_EQ(listed(again), expected);
        EXPECT_TRUE(again.readWhole());
    }
    // An index file another program wrote, its last line without a line
    // feed: the carriage return there is no part of the name either.
    QTemporaryDir dir;
    const QString path = dir.path() + "/myroutes.txt";
    FileOutputStream out(path, true);
    out.open("w");
    const QByteArray text = "dir,name\nr1.tdir\nHarbour\r";
    out.writeByteArray(text.constData(), text.size());
    out.close();
    const Pairs expected{{"r1.tdir", "Harbour "}, {"r2.tdir", "Next"}};
    {
        TrackIndex index(path);
        index.put("r2.tdir", "Next");
        EXPECT_EQ(listed(index), expected);
    }
    EXPECT_EQ(listed(TrackIndex(path)), expected);
}

// A closed index is one index file in the old format, readable without the
// journal; many changes stay cheap because the journal is folded in only now
// and then.
TEST(TrackIndexJournal, AClosedIndexIsAPlainIndexFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/mytracks.txt";
    writePlainIndexFile(path, {{"old.tdir", "Made before journals"}});
    Pairs expected{{"old.tdir", "Made before journals"}};
    {
        TrackIndex index(path, 64);
        EXPECT_EQ(listed(index), expected);
        for (int i = 0; i < 300; ++i) {
            index.put(QString("t%1.tdir").arg(i), QString("Track %1").arg(i));
            expected.emplace_back(QString("t%1.tdir").arg(i), QString("Track %1").arg(i));
            EXPECT_LE(index.journalRecords(), std::max<int>(64, int(index.size())));
        }
        index.put("old.tdir", "Renamed");
        expected[0].second = "Renamed";
        index.remove("t7.tdir");
        expected.erase(expected.begin() + 8);
        ASSERT_NE(index.name("t8.tdir"), nullptr);
        EXPECT_EQ(*index.name("t8.tdir"), "Track 8");
        EXPECT_EQ(index.name("t7.tdir"), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(path + ".jnl"));
    EXPECT_EQ(plainIndexFile(path), expected);
}

// Two stores open on the same folder both keep their entries: each change
// reads what the other wrote before it appends.
TEST(TrackIndexJournal, TwoStoresOnOneFolderKeepEachOthersEntries) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/importdb";
    {
        FileTrackStore first(base);
        first.createTrackEntry("One");
        {
            FileTrackStore second(base);
            ASSERT_EQ(second.tracks().size(), 1u);
            second.createTrackEntry("Two");
        }
        first.createTrackEntry("Three");
        ASSERT_EQ(first.tracks().size(), 3u);
    }
    FileTrackStore again(base);
    const auto tracks = again.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0]->name(), "One");
    EXPECT_EQ(tracks[1]->name(), "Two");
    EXPECT_EQ(tracks[2]->name(), "Three");
}

namespace {

// The files beside `path` whose names start with `name` + ".damaged-".
QStringList keptAside(const QString& path, const QString& name) {
    return QDir(QFileInfo(path).absolutePath()).entryList({name + ".damaged-*"}, QDir::AllEntries | QDir::System);
}

} // namespace

// An index file or journal past its cap (a link to a device that never
// ends, a file far larger than the index writes, a small file that unpacks
// to more) is read no further than the cap, kept aside as it is, never
// written over, and said; the list goes on with what is left and takes new
// entries.
TEST(TrackIndexCaps, AFilePastItsCapIsKeptAsideAndTheListGoesOn) {
    const Pairs start{{"a.tdir", "Alpha"}, {"b.tdir", "Bravo"}};
    struct Case {
        const char* name;
        const char* damaged; // the file kept aside
        std::function<void(const QString& index)> damage;
        const char* why;
        Pairs shown;
    };
    const std::vector<Case> cases{
        {"index linked to /dev/zero", "myroutes.txt",
         [](const QString& index) {
             ASSERT_TRUE(QFile::remove(index));
             ASSERT_TRUE(QFile::link("/dev/zero", index));
         },
         "the file is larger than 32 MiB", {}},
        {"index far larger than any written", "myroutes.txt",
         [](const QString& index) {
             QFile f(index);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(qint64(40) << 20));
         },
         "the file is larger than 32 MiB", {}},
        {"index unpacking past its cap", "myroutes.txt",
         [](const QString& index) {
             QFile f(index);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray::fromStdString(qovtest::gzipOfZeros(std::size_t(33) << 20)));
         },
         "its lines come to more than 32 MiB", {}},
        {"journal linked to /dev/zero", "myroutes.txt.jnl",
         [](const QString& index) {
             ASSERT_TRUE(QFile::remove(index + ".jnl"));
             ASSERT_TRUE(QFile::link("/dev/zero", index + ".jnl"));
         },
         "the file is larger than 32 MiB", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/myroutes.txt";
        writePlainIndexFile(path, start);
        changeWithoutClosing(path, [](TrackIndex& index) { index.put("c.tdir", "Charlie"); });
        c.damage(path);
        const QString damaged = dir.path() + "/" + c.damaged;
        const bool wasLink = QFileInfo(damaged).isSymLink();
        const qint64 size = QFileInfo(damaged).size();

        Pairs shown;
        {
            TrackIndex index(path);
            EXPECT_EQ(listed(index), c.shown);
            EXPECT_FALSE(index.readWhole()) << "the list may miss entries";
            EXPECT_TRUE(index.loadDamage().startsWith(damaged + " could not be read (" + c.why + "); it is kept as " +
                                                      damaged + ".damaged-"))
                << index.loadDamage().toStdString();
            index.put("d.tdir", "Delta");
            shown = listed(index);
        }
        const QStringList aside = keptAside(path, c.damaged);
        ASSERT_EQ(aside.size(), 1) << aside.join('|').toStdString();
        const QFileInfo kept(dir.path() + "/" + aside.front());
        EXPECT_EQ(kept.isSymLink(), wasLink);
        if (!wasLink) { EXPECT_EQ(kept.size(), size); }
        if (QString(c.damaged) == "myroutes.txt") {
            EXPECT_EQ(keptAside(path, "myroutes.txt.jnl").size(), 1) << "its journal goes aside with it";
        }
        TrackIndex again(path);
        EXPECT_EQ(listed(again), shown);
        EXPECT_EQ(shown.back(), (std::pair<QString, QString>("d.tdir", "Delta")));
        EXPECT_TRUE(again.loadDamage().isEmpty());
    }
}

// The list is refused growth past the cap, so the largest index it writes
// (names of 1 MiB, 31 of them) is read again whole at the next start; a
// rename that shortens the list is taken even then.
TEST(TrackIndexCaps, TheLargestListTheIndexWritesIsReadAgainWhole) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/mytracks.txt";
    const QString longName(1 << 20, QChar('n'));
    Pairs expected;
    {
        TrackIndex index(path);
        for (int i = 0; i < 31; ++i) {
            index.put(QString("t%1.tdir").arg(i), longName);
            expected.emplace_back(QString("t%1.tdir").arg(i), longName);
        }
        try {
            index.put("t31.tdir", longName);
            ADD_FAILURE() << "the 32nd name of 1 MiB was taken";
        } catch (const QovException& e) {
            EXPECT_EQ(e.message(), "The list is full (32 MiB): " + path + " could not be saved.");
        }
        EXPECT_EQ(listed(index), expected);
        EXPECT_LT(QFileInfo(index.journalPath()).size(), TrackIndex::kMaxJournalBytes / 4 + (2 << 20))
            << "the journal is folded in by its size too";
        index.put("t0.tdir", "Short");
        expected[0].second = "Short";
    }
    TrackIndex again(path);
    EXPECT_TRUE(again.readWhole());
    EXPECT_TRUE(again.loadDamage().isEmpty());
    EXPECT_EQ(listed(again), expected);
}
