// A Java cash register's card payment through libkelsid-jni, the real libkelsid and the kelsid
// program, on the till's road: payment, state polling until it leaves 103, the receipt with its
// additional data once, one confirmation. Prints one line per step for the test that runs it.
// Argument: the bridge.
package bridgecheck;

import torvinek.pelvoria.nativeInterface.LibPelvoria;

public final class KelsidPaymentRoad {
    private static final int CASSA = 1;
    private static final int RECEIPT_NUMBER = 42;
    private static final long AMOUNT = 1250L;
    private static final long POLL_LIMIT_MS = 30000L;
    private static final long POLL_PAUSE_MS = 50L;
    private static final int RECEIPT_CHARS = 8000;
    private static final int DATA_CHARS = 150;

    private KelsidPaymentRoad() {}

    static String text(char[] array) {
        int end = 0;
        while (end < array.length && array[end] != 0) ++end;
        return new String(array, 0, end);
    }

    // Polls the state of the operation until it leaves 103 (the running state).
    static String finalState(char[] ticket) throws InterruptedException {
        long until = System.currentTimeMillis() + POLL_LIMIT_MS;
        String state = "";
        while (System.currentTimeMillis() < until) {
            char[] out = new char[8];
            int result = LibPelvoria.GetStato(CASSA, ticket, out);
            state = result == 0 ? text(out) : "result " + result;
            if (!state.equals("103")) break;
            Thread.sleep(POLL_PAUSE_MS);
        }
        return state;
    }

    public static void main(String[] args) throws InterruptedException {
        System.load(args[0]);
        char[] ticket = new char[10];
        System.out.println("payment " + LibPelvoria.Pagamento(RECEIPT_NUMBER, CASSA, AMOUNT, 0, ticket));
        System.out.println("ticket " + text(ticket));
        System.out.println("state " + finalState(ticket));
        char[] receipt = new char[RECEIPT_CHARS];
        char[] data = new char[DATA_CHARS];
        System.out.println(
            "receipt result " + LibPelvoria.GetScontrinoDatiAgg(CASSA, ticket, receipt, data));
        System.out.println("receipt " + text(receipt).replace("\n", "|"));
        System.out.println("data " + text(data));
        System.out.println("confirmation " + LibPelvoria.Conferma(RECEIPT_NUMBER, CASSA, ticket));
        System.out.println("state " + finalState(ticket));
    }
}
