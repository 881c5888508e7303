// Bad input ends firmware-upgrade-cli at once with a message on stderr, status 2, and nothing
// changed; --help answers on every level. None of these runs gets as far as a search (and the
// adapter limit names no adapter, so that even a faulty run could not send a datagram).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "CliProcess.h"
#include "support/TempDir.h"

namespace {

// This name is the --adapters value in every scan and upgrade case below.
const QString NO_ADAPTER = QStringLiteral("fut-none0");

// Hidden entries are listed too, and "." and ".." are left out. A before-and-after comparison thus
// catches any file a run leaves behind, dotfiles and lock files included.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class CliInputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(settings.Path())); }
    // Global options that keep every run away from the user's own settings and library.
    QStringList Isolated(const QStringList& arguments) const {
        return QStringList{QStringLiteral("--settings"), settings.Path(),
                           QStringLiteral("--storage"), storage.Path()} +
               arguments;
    }

    TempDir settings;
    TempDir storage;
};

TEST_F(CliInputTest, BadInputIsRefusedWithAMessageAndChangesNothing) {
    // An empty plain file inside storage serves as a --storage value that is not a folder.
    QFile file(storage.File(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // "missing" is never created, so it serves as a --storage value that does not exist.
    const QString missingFolder = storage.File(QStringLiteral("missing"));
    const QString notAFolder = file.fileName();
    struct Case {
        QStringList arguments;
        QString message;
    };
    // Each case pairs arguments with a fragment that stderr must contain. The match is by
    // substring, so a case can name only the distinctive part of a message. The MAC cases cover
    // five groups, a non-hex digit and mixed separators.
    const std::vector<Case> cases{
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"library", "frobnicate"}, "unknown library command \"frobnicate\""},
        {{"library", "status", "--no-such-option"}, "Unknown option 'no-such-option'"},
        {{"library"}, "a library command is needed"},
        {{"library", "download", "--all", "--ticked"}, "give series names, --ticked or --all"},
        {{"upgrade", "--mac", "00:11:22:33:44", "--adapters", NO_ADAPTER},
         "\"00:11:22:33:44\" is not a MAC address"},
        {{"upgrade", "--mac", "00:11:22:33:44:5G", "--adapters", NO_ADAPTER},
         "is not a MAC address"},
        {{"upgrade", "--mac", "00:11:22-33:44:55", "--adapters", NO_ADAPTER},
         "is not a MAC address"},
        {{"upgrade", "--adapters", NO_ADAPTER}, "name the cameras with --mac or give --all"},
        {{"upgrade", "--all", "--mac", "00:11:22:33:44:55", "--adapters", NO_ADAPTER},
         "name the cameras with --mac or give --all"},
        {{"upgrade", "--all", "--password", "secret", "--adapters", NO_ADAPTER},
         "passwords are not taken from the command line"},
        {{"upgrade", "--all", "--password-file", storage.File("absent.txt"), "--adapters",
          NO_ADAPTER},
         "cannot read the password file"},
        {{"upgrade", "--all", "--report", storage.Path(), "--adapters", NO_ADAPTER}, "is a folder"},
        {{"scan", "--seconds", "soon", "--adapters", NO_ADAPTER}, "--seconds needs a whole number"},
        {{"library", "status", "--server", "ftp://example.invalid/fw"},
         "--server needs an http:// or https:// URL"},
        {{"library", "status", "--offline", "--storage", missingFolder}, "does not exist"},
        {{"library", "status", "--offline", "--storage", notAFolder}, "is not a folder"},
        {{"scan", "--adapters", NO_ADAPTER, "--storage", missingFolder}, "does not exist"},
    };
    // SCOPED_TRACE adds the case's arguments to any failure inside this loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Storage is listed again for each case, because every earlier case must also have left it
        // unchanged.
        const QStringList before = Entries(storage.Path());
        // A --storage given in the case comes later and wins.
        const CliResult result = RunCli(Isolated(c.arguments), {}, 30000);
        EXPECT_EQ(result.exitCode, 2) << Describe(result);
        EXPECT_TRUE(result.err.contains(c.message)) << Describe(result);
        EXPECT_TRUE(result.out.isEmpty()) << Describe(result);
        // Storage must look as it did before, and settings must still be empty, so a refused run
        // wrote nothing in either folder.
        EXPECT_EQ(Entries(storage.Path()), before);
        EXPECT_TRUE(Entries(settings.Path()).isEmpty());
    }
}

TEST_F(CliInputTest, FolderWithoutAccessIsRefused) {
    // Root reads and writes every folder: as root, the program runs as "nobody", who owns the
    // test's folders but may only read the locked one.
    CliProcess cli;
    // "nobody" is looked up only when the test runs as root; otherwise it stays null.
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    // Without a looked-up user, the lambda succeeds without changing anything. As root, it gives
    // the folder to nobody, so the child running as nobody is its owner.
    const auto ownedByNobody = [nobody](const QString& path) {
        return nobody == nullptr ||
               chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    };
    if (geteuid() == 0) {
        ASSERT_NE(nobody, nullptr) << "no user \"nobody\" to run the program as";
        // The child is switched to nobody's uid and gid before it starts.
        cli.RunAs(nobody->pw_uid, nobody->pw_gid);
    }
    const QString locked = storage.File(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    for (const QString& path : {settings.Path(), storage.Path(), locked})
        ASSERT_TRUE(ownedByNobody(path)) << path.toStdString();
    // The owner keeps only read rights, losing write and execute, so the folder can be neither
    // entered nor written.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    cli.Start(Isolated({QStringLiteral("library"), QStringLiteral("status"),
                        QStringLiteral("--offline"), QStringLiteral("--storage"), locked}));
    const CliResult result = cli.Finish();
    // Full owner rights are given back once the child has finished, so the folder is writable
    // again for the rest of the test.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The locked folder must be refused as bad input, with status 2.
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    EXPECT_TRUE(result.err.contains(QStringLiteral("cannot be read and written")))
        << Describe(result);
}

TEST_F(CliInputTest, HelpOnEveryLevel) {
    // Each level pairs its arguments with text its help must show. For upgrade, this is an option
    // that only its help lists.
    const std::vector<std::pair<QStringList, QString>> levels{
        {{"--help"}, "Usage: firmware-upgrade-cli [options] COMMAND"},
        {{"library", "--help"}, "Usage: firmware-upgrade-cli library [options] COMMAND"},
        {{"library", "status", "--help"}, "Usage: firmware-upgrade-cli library status"},
        {{"library", "records", "--help"}, "Usage: firmware-upgrade-cli library records"},
        {{"library", "tick", "--help"}, "Usage: firmware-upgrade-cli library tick"},
        {{"library", "untick", "--help"}, "Usage: firmware-upgrade-cli library untick"},
        {{"library", "download", "--help"}, "Usage: firmware-upgrade-cli library download"},
        {{"scan", "--help"}, "Usage: firmware-upgrade-cli scan"},
        {{"upgrade", "--help"}, "--password-file <FILE>"},
    };
    // Besides its own text, every help page must list the global --storage option and exit with 0
    // on stdout.
    for (const auto& [arguments, expected] : levels) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliResult result = RunCli(Isolated(arguments), {}, 30000);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_TRUE(result.out.contains(expected)) << Describe(result);
        EXPECT_TRUE(result.out.contains(QStringLiteral("--storage <DIR>"))) << Describe(result);
        // The trap for passwords on the command line is not advertised.
        EXPECT_FALSE(result.out.contains(QStringLiteral("--password <"))) << Describe(result);
    }
    // --version is run without the folder options; the check covers only the program name and the
    // major version 1.
    const CliResult version = RunCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("firmware-upgrade-cli 1.")))
        << Describe(version);
}

}  // namespace
