// Results of the cash-register requests and the operation states, as both servers send them
// and both client libraries read them.
#pragma once

// Immediate results of a request (answer field 5, field 4 in the unticketed form).
constexpr char NO_ERROR[] = "0";
constexpr char ERR_STATO_INCONGRUENTE[] = "1008";  // the state does not allow the request
constexpr char ERR_MSG_ERRATO[] = "1011";          // request rejected
constexpr char ERR_TICKET_NON_CORR[] = "1012";     // the ticket is not the running one

// States of the current operation (STATO).
constexpr int STATO_INIZIALE = 0;
constexpr int CONN_HOST = 102;
constexpr int TRAN_IN_CORSO = 103;
constexpr int TRN_KO = 104;
constexpr int ATT_CONF = 105;
constexpr int CONFERMATO = 107;
constexpr int ANNULATO = 108;
constexpr int OP_OK = 109;
constexpr int OP_KO = 110;
