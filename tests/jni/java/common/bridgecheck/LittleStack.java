// Every native of the named classes called from a Java thread with little stack left: the call
// is made at the deepest point a recursion reaches, then one frame higher each time it overflows,
// so each native runs with the least stack the virtual machine lets it enter with (after one
// call with the whole stack, which loads what the call itself needs). A native
// that keeps too much on the stack kills the virtual machine; a sound one ends with its result.
// Usage: LittleStack <bridge library> <class>... ; prints "<class>.<native> <result>" per native
// on the standard error (the client libraries write to the standard output). Run it with
// -Dsun.reflect.inflationThreshold=2147483647: the reflective call must not build new classes
// when the stack is short.
package bridgecheck;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Comparator;

public final class LittleStack {
    // The stack of the calling thread, as small as Java tills give their worker threads.
    private static final long THREAD_STACK = 256 * 1024;
    // Every array argument: long enough for any output a native writes.
    private static final int ARRAY_LENGTH = 5000;

    private final Method method;
    private final Object[] args;
    private String outcome;
    private int overflows;

    private LittleStack(Method method) {
        this.method = method;
        Class<?>[] types = method.getParameterTypes();
        this.args = new Object[types.length];
        for (int i = 0; i < types.length; ++i) args[i] = valueOf(types[i]);
    }

    private static Object valueOf(Class<?> type) {
        if (type == char[].class) return new char[ARRAY_LENGTH];
        if (type == int.class) return 1;
        if (type == long.class) return 1L;
        if (type == boolean.class) return false;
        if (type == byte.class) return (byte) 1;
        if (type == char.class) return '1';
        throw new IllegalArgumentException("no value for " + type);
    }

    // Calls the native; an overflow inside it reaches the caller as StackOverflowError.
    private void call() {
        try {
            outcome = String.valueOf(method.invoke(null, args));
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof StackOverflowError) throw (StackOverflowError) e.getCause();
            outcome = "threw " + e.getCause();
        } catch (IllegalAccessException e) {
            outcome = "threw " + e;
        }
    }

    private void descend() {
        try {
            descend();
        } catch (StackOverflowError e) {
            ++overflows;
            if (outcome == null) call();
        }
    }

    private String run() throws InterruptedException {
        Thread thread = new Thread(null, this::descend, "little-stack", THREAD_STACK);
        thread.start();
        thread.join();
        return outcome == null ? "no outcome" : outcome;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        int natives = 0;
        for (int k = 1; k < args.length; ++k) {
            Class<?> type = Class.forName(args[k]);
            Method[] methods = type.getDeclaredMethods();
            Arrays.sort(methods, Comparator.comparing(Method::getName));
            for (Method m : methods) {
                if (!Modifier.isNative(m.getModifiers())) continue;
                m.setAccessible(true);
                LittleStack sweep = new LittleStack(m);
                // Once with the whole stack, as a till's first call: the classes of the call
                // and the native's binding are in place before the stack runs short.
                sweep.call();
                sweep.outcome = null;
                System.err.println(type.getSimpleName() + "." + m.getName() + " " + sweep.run());
                ++natives;
            }
        }
        System.err.println("natives " + natives);
    }
}
