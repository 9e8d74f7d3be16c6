// A Java cash register through libvantor-jni, the real libvantor and the vantor program: a
// gift-card balance, then a PIN sale with its confirmation and data. Prints one line per step for
// the test that runs it. Argument: the bridge.
package bridgecheck;

import torvinek.pelvoria.nativeInterface.LibPelvoria;
import torvinek.pelvoria.nativeInterface.LibPelvoriaGiftCard;
import torvinek.pelvoria.nativeInterface.LibPelvoriaRicariche;

public final class VantorRoad {
    private static final char[] CASSA = "0001".toCharArray();
    private static final long RECEIPT = 4711L;
    private static final long AMOUNT = 1000L;
    private static final char[] EAN = "8001234567890".toCharArray();
    private static final char[] GIFT_CARD = "6011000990139424".toCharArray();
    private static final long POLL_LIMIT_MS = 20000L;
    private static final long POLL_PAUSE_MS = 100L;

    private VantorRoad() {}

    static String text(char[] array) {
        int end = 0;
        while (end < array.length && array[end] != 0) ++end;
        return new String(array, 0, end);
    }

    // Polls until the state is neither 102 nor 103 nor the state before the request.
    static String finalState(String before) throws InterruptedException {
        long until = System.currentTimeMillis() + POLL_LIMIT_MS;
        String state = "";
        while (System.currentTimeMillis() < until) {
            char[] out = new char[3];
            int result = LibPelvoriaRicariche.GetStatoRicarica(CASSA, out);
            state = result == 0 ? text(out) : "result " + result;
            if (result != 0 || !(state.equals("102") || state.equals("103") || state.equals(before))) break;
            Thread.sleep(POLL_PAUSE_MS);
        }
        return state;
    }

    public static void main(String[] args) throws InterruptedException {
        System.load(args[0]);
        char[] giftTicket = new char[11];
        System.out.println("balance " + LibPelvoriaGiftCard.GiftCardBalance(EAN, GIFT_CARD, giftTicket));
        System.out.println("balance ticket " + text(giftTicket).length());
        System.out.println("balance state " + finalState("0"));
        char[] outcome = new char[11];
        System.out.println("outcome result " + LibPelvoria.GetMsgEsito(CASSA, outcome));
        System.out.println("outcome " + text(outcome));

        char[] ticket = new char[10];
        System.out.println("sale " + LibPelvoriaRicariche.RichiestaPIN(CASSA, RECEIPT, EAN, AMOUNT, ticket));
        System.out.println("sale state " + finalState("107"));
        char[] id = new char[20];
        System.out.println("id result " + LibPelvoriaRicariche.GetIdOperazione(CASSA, ticket, id));
        System.out.println("id " + text(id));
        // Tills that keep the ten digits in shorter arrays read the same id.
        for (int length : new int[] {12, 14}) {
            char[] shorter = new char[length];
            System.out.println("id into " + length + " result " + LibPelvoriaRicariche.GetIdOperazione(CASSA, ticket, shorter));
            System.out.println("id into " + length + " " + text(shorter));
        }
        System.out.println("confirmation " + LibPelvoriaRicariche.ConfermaRicarica(CASSA, RECEIPT, id, EAN, AMOUNT));
        System.out.println("confirmation state " + finalState("105"));
        int[] sizes = {30, 30, 9, 12, 11, 6, 20, 41, 2001, 50, 50, 50, 50, 50, 15, 101};
        char[][] o = new char[16][];
        for (int i = 0; i < 16; ++i) o[i] = new char[sizes[i]];
        System.out.println("data result " + LibPelvoriaRicariche.GetDatiOper(CASSA, RECEIPT, id, o[0], o[1], o[2], o[3], o[4],
            o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]));
        System.out.println("IdPIN " + text(o[0]));
        System.out.println("PIN " + text(o[1]));
        System.out.println("riga1 " + text(o[8]));
        System.out.println("riga2 " + text(o[9]));
    }
}
