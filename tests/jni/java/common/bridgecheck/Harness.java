// What the bridge checks share: the recording client library in the working directory, its
// script and call log, the bridge's day log, and the counting of failed checks.
package bridgecheck;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.time.LocalDate;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.IntSupplier;

public final class Harness {
    // One native call of a table of cases and the call the recording library must see.
    public static final class Case {
        public final String name;
        public final IntSupplier call;
        public final String expectedCall;

        public Case(String name, IntSupplier call, String expectedCall) {
            this.name = name;
            this.call = call;
            this.expectedCall = expectedCall;
        }
    }

    private static final String VERSION_PIECE = "lib_v2.0.2.4 ";

    private final Path home;
    private final String libraryName;
    private final String logSuffix;
    private int failures;
    private int checks;

    public Harness(String home, String libraryName, String logSuffix) {
        this.home = Paths.get(home);
        this.libraryName = libraryName;
        this.logSuffix = logSuffix;
    }

    public Path home() { return home; }

    public Path libraryPath() { return home.resolve(libraryName); }

    // Puts a library file in place of the client library, as a new file (never rewritten in place).
    public void installLibrary(String source) throws IOException {
        Path temporary = home.resolve(libraryName + ".new");
        Files.copy(Paths.get(source), temporary, StandardCopyOption.REPLACE_EXISTING);
        Files.move(temporary, libraryPath(), StandardCopyOption.REPLACE_EXISTING,
                StandardCopyOption.ATOMIC_MOVE);
    }

    public void removeLibrary() throws IOException { Files.deleteIfExists(libraryPath()); }

    public void script(String... lines) throws IOException {
        Files.write(home.resolve("stub_script.txt"), (String.join("\n", lines) + "\n").getBytes(StandardCharsets.ISO_8859_1));
    }

    public void clearCalls() throws IOException { Files.deleteIfExists(home.resolve("stub_calls.txt")); }

    public List<String> calls() throws IOException {
        Path file = home.resolve("stub_calls.txt");
        if (!Files.exists(file)) return new ArrayList<>();
        return new ArrayList<>(Arrays.asList(new String(Files.readAllBytes(file), StandardCharsets.ISO_8859_1).split("\n")));
    }

    public String lastCall() throws IOException {
        List<String> all = calls();
        return all.isEmpty() ? "(none)" : all.get(all.size() - 1);
    }

    public Path dayLog() {
        return home.resolve(LocalDate.now().format(DateTimeFormatter.BASIC_ISO_DATE) + logSuffix);
    }

    // Current size of the day log: the lines after it are those of the calls that follow.
    public long logMark() throws IOException { return Files.exists(dayLog()) ? Files.size(dayLog()) : 0; }

    // The texts of the log lines written since mark (time stamp and version piece removed).
    public List<String> logSince(long mark) throws IOException {
        byte[] all = Files.readAllBytes(dayLog());
        String added = new String(all, (int) mark, all.length - (int) mark, StandardCharsets.ISO_8859_1);
        List<String> texts = new ArrayList<>();
        for (String line : added.split("\n", -1)) {
            if (line.isEmpty()) continue;
            int at = line.indexOf(VERSION_PIECE);
            texts.add(at < 0 ? "(no version piece) " + line : line.substring(at + VERSION_PIECE.length()));
        }
        return texts;
    }

    public static char[] chars(String text) { return text.toCharArray(); }

    public static char[] filled(int length, char c) {
        char[] array = new char[length];
        Arrays.fill(array, c);
        return array;
    }

    // The array as a text with U+0000 shown as "\0".
    public static String shown(char[] array) { return new String(array).replace("\0", "\\0"); }

    public void check(String what, Object expected, Object actual) {
        ++checks;
        if (expected == null ? actual == null : expected.equals(actual)) return;
        ++failures;
        System.out.println("FAIL " + what + ": expected <" + expected + "> got <" + actual + ">");
    }

    public void checkTrue(String what, boolean condition) { check(what, true, condition); }

    // Runs every case with the library present: each returns its scripted result and the
    // library sees its call.
    public void runCases(List<Case> cases) throws IOException {
        for (Case c : cases) {
            clearCalls();
            int result = c.call.getAsInt();
            String entry = c.expectedCall.substring(0, c.expectedCall.indexOf('('));
            check(c.name + " result", resultOf(entry), result);
            check(c.name + " call", c.expectedCall, lastCall());
        }
    }

    // The result the script gives each entry: a number of its own, from its name.
    public static int resultOf(String entry) { return 100 + Math.floorMod(entry.hashCode(), 800); }

    public String[] resultScript(List<Case> cases, String... more) {
        List<String> lines = new ArrayList<>();
        for (Case c : cases) {
            String entry = c.expectedCall.substring(0, c.expectedCall.indexOf('('));
            lines.add(entry + ".ret=" + resultOf(entry));
        }
        lines.addAll(Arrays.asList(more));
        return lines.toArray(new String[0]);
    }

    // Runs every case with the client library absent: -1, and the load failure in the log
    // between the native's lines.
    public void runWithoutLibrary(List<Case> cases) throws IOException {
        removeLibrary();
        for (Case c : cases) {
            long mark = logMark();
            check(c.name + " without library", -1, c.call.getAsInt());
            List<String> log = logSince(mark);
            String failure = "Unable to Load LIB : " + libraryPath() + " - [";
            boolean logged = log.stream().anyMatch(l -> l.startsWith(failure) && l.endsWith("]"));
            checkTrue(c.name + " logs the load failure " + log, logged);
            check(c.name + " last line", "Finished with return value -1", log.isEmpty() ? "" : log.get(log.size() - 1));
        }
    }

    public int finish(String name) {
        System.out.println(name + ": " + checks + " checks, " + failures + " failed");
        return failures == 0 ? 0 : 1;
    }
}
