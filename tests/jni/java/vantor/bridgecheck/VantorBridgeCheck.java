// Checks of libvantor-jni in a Java virtual machine against the recording client library, one
// class per run. Arguments: the bridge, the recording library, a library without libvantor's
// entries, the working directory, the class (Ricariche, GiftCard or Pelvoria).
package bridgecheck;

import static bridgecheck.Harness.chars;
import static bridgecheck.Harness.filled;

import java.io.IOException;
import java.util.List;
import torvinek.pelvoria.nativeInterface.LibPelvoriaRicariche;

public final class VantorBridgeCheck {
    private VantorBridgeCheck() {}

    static void missingEntry(Harness h, String otherLibrary) throws IOException {
        h.installLibrary(otherLibrary);
        long mark = h.logMark();
        h.check("RichiestaPIN without its entry", -1,
            LibPelvoriaRicariche.RichiestaPIN(chars("0001"), 1L, chars("C"), 1L, filled(10, 'x')));
        List<String> log = h.logSince(mark);
        h.checkTrue("dlsym failure logged " + log,
            log.stream().anyMatch(l -> l.startsWith("Call to dlsym failed : ") && l.contains("RichiestaPIN")));
    }

    public static void main(String[] args) throws IOException {
        Harness h = new Harness(args[3], "libvantor.so", "_MU_libJNI.txt");
        System.load(args[0]);
        h.installLibrary(args[1]);
        switch (args[4]) {
            case "Ricariche": {
                RicaricheCheck ricariche = new RicaricheCheck(h);
                ricariche.run();
                missingEntry(h, args[2]);
                ricariche.withoutLibrary();
                break;
            }
            case "GiftCard": {
                GiftCardCheck giftCard = new GiftCardCheck(h);
                giftCard.run();
                giftCard.withoutLibrary();
                break;
            }
            default: {
                PelvoriaUtilityCheck utility = new PelvoriaUtilityCheck(h);
                utility.run();
                utility.withoutLibrary();
                break;
            }
        }
        System.exit(h.finish("libvantor-jni " + args[4]));
    }
}
