// A kernel's task bookkeeping as a small preemptive kernel for Cortex-M keeps
// it: task lists of list items, task control blocks with the saved top of
// stack first and the name at offset 52, and the context each suspended task
// left on its stack (r4..r11, the EXC_RETURN value, s16..s31 when the task
// used the FPU, then the hardware frame). Start-up builds it all, marks the
// scheduler running and runs the first task's loop, so a debugger with kernel
// awareness finds every kind of saved frame without a scheduler switching.
#include <stdint.h>

#define KVFW_PRIORITIES 4
#define KVFW_NAME_LENGTH 10
#define KVFW_STACK_WORDS 96
#define KVFW_TASKS 7

#define KVFW_EXC_RETURN_BASIC 0xFFFFFFFDu
#define KVFW_EXC_RETURN_FPU 0xFFFFFFEDu
#define KVFW_XPSR_THUMB 0x01000000u
#define KVFW_XPSR_ALIGNED 0x00000200u

typedef struct ListItem {
  uint32_t value;
  struct ListItem* next;
  struct ListItem* previous;
  void* owner;
  void* container;
} ListItem_t;

typedef struct {
  uint32_t value;
  ListItem_t* next;
  ListItem_t* previous;
} MiniListItem_t;

typedef struct {
  volatile uint32_t count;
  ListItem_t* index;
  MiniListItem_t end;
} List_t;

typedef struct {
  volatile uint32_t* top_of_stack;
  ListItem_t state_item;
  ListItem_t event_item;
  uint32_t priority;
  uint32_t* stack;
  char name[KVFW_NAME_LENGTH];
} TCB_t;

// The kernel's own variables, under the names a debugger looks up.
TCB_t* volatile pxCurrentTCB;
List_t pxReadyTasksLists[KVFW_PRIORITIES];
List_t xDelayedTaskList1;
List_t xDelayedTaskList2;
List_t xPendingReadyList;
List_t xSuspendedTaskList;
List_t xTasksWaitingTermination;
volatile uint32_t uxCurrentNumberOfTasks;
volatile uint32_t uxDeletedTasksWaitingCleanUp;
volatile int32_t xSchedulerRunning;

volatile uint32_t kvfw_counter;
TCB_t kvfw_tcbs[KVFW_TASKS];
static uint32_t kvfw_stacks[KVFW_TASKS][KVFW_STACK_WORDS] __attribute__((aligned(8)));

enum { kvfw_running, kvfw_idle, kvfw_blinky, kvfw_fpu, kvfw_ten_letters, kvfw_pending, kvfw_deleted };

struct kvfw_task_plan {
  const char* name;
  List_t* list;
  uint32_t priority;
  int fpu_state;
  int alignment_word;
};

static const struct kvfw_task_plan kvfw_plans[KVFW_TASKS] = {
    {"main", &pxReadyTasksLists[2], 2, 0, 0},     {"idle", &pxReadyTasksLists[0], 0, 0, 0},
    {"blinky", &xDelayedTaskList1, 1, 0, 0},      {"fpu_task", &xDelayedTaskList2, 1, 1, 0},
    {"TenLetters", &xSuspendedTaskList, 1, 0, 1}, {"pending", &xPendingReadyList, 3, 1, 1},
    {"gone", &xTasksWaitingTermination, 1, 0, 0},
};

__attribute__((noinline)) uint32_t kvfw_add(uint32_t a, uint32_t b) { return a + b; }

// Where every suspended task's saved pc points.
__attribute__((noinline)) void kvfw_task_loop(void) {
  for (;;) kvfw_counter = kvfw_add(kvfw_counter, 1);
}

// Register n of task t holds 0xA0000000 | t << 16 | n, s-register n 0x40000000 | t << 16 | n.
static uint32_t kvfw_register_value(uint32_t task, uint32_t n) { return 0xA0000000u | task << 16 | n; }
static uint32_t kvfw_single_value(uint32_t task, uint32_t n) { return 0x40000000u | task << 16 | n; }

// The context as the task's last switch-out left it, from the stack's end downwards.
static uint32_t* kvfw_saved_context(uint32_t task, const struct kvfw_task_plan* plan) {
  uint32_t* sp = &kvfw_stacks[task][KVFW_STACK_WORDS];
  if (plan->alignment_word) *--sp = 0x5A5A5A5Au;
  if (plan->fpu_state) {
    *--sp = 0;  // the reserved word after FPSCR
    *--sp = 0x03000000u | task;
    for (int n = 15; n >= 0; --n) *--sp = kvfw_single_value(task, (uint32_t)n);
  }
  *--sp = KVFW_XPSR_THUMB | (plan->alignment_word ? KVFW_XPSR_ALIGNED : 0);
  *--sp = (uint32_t)(uintptr_t)kvfw_task_loop & ~1u;
  *--sp = (uint32_t)(uintptr_t)kvfw_task_loop;
  *--sp = kvfw_register_value(task, 12);
  for (int n = 3; n >= 0; --n) *--sp = kvfw_register_value(task, (uint32_t)n);
  if (plan->fpu_state)
    for (int n = 31; n >= 16; --n) *--sp = kvfw_single_value(task, (uint32_t)n);
  *--sp = plan->fpu_state ? KVFW_EXC_RETURN_FPU : KVFW_EXC_RETURN_BASIC;
  for (int n = 11; n >= 4; --n) *--sp = kvfw_register_value(task, (uint32_t)n);
  return sp;
}

static void kvfw_list_initialise(List_t* list) {
  list->count = 0;
  list->index = (ListItem_t*)&list->end;
  list->end.value = 0xFFFFFFFFu;
  list->end.next = (ListItem_t*)&list->end;
  list->end.previous = (ListItem_t*)&list->end;
}

static void kvfw_list_append(List_t* list, ListItem_t* item) {
  ListItem_t* end = (ListItem_t*)&list->end;
  item->next = end;
  item->previous = list->end.previous;
  list->end.previous->next = item;
  list->end.previous = item;
  item->container = list;
  list->count = list->count + 1;
}

static void kvfw_create_tasks(void) {
  for (uint32_t p = 0; p < KVFW_PRIORITIES; ++p) kvfw_list_initialise(&pxReadyTasksLists[p]);
  List_t* others[] = {&xDelayedTaskList1, &xDelayedTaskList2, &xPendingReadyList, &xSuspendedTaskList,
                      &xTasksWaitingTermination};
  for (uint32_t i = 0; i < sizeof others / sizeof others[0]; ++i) kvfw_list_initialise(others[i]);
  for (uint32_t t = 0; t < KVFW_TASKS; ++t) {
    const struct kvfw_task_plan* plan = &kvfw_plans[t];
    TCB_t* tcb = &kvfw_tcbs[t];
    tcb->stack = kvfw_stacks[t];
    tcb->top_of_stack = kvfw_saved_context(t, plan);
    tcb->priority = plan->priority;
    for (uint32_t c = 0; c < KVFW_NAME_LENGTH; ++c) {
      tcb->name[c] = plan->name[c];
      if (plan->name[c] == 0) break;
    }
    tcb->state_item.owner = tcb;
    tcb->event_item.owner = tcb;
    kvfw_list_append(plan->list, &tcb->state_item);
  }
  uxCurrentNumberOfTasks = KVFW_TASKS;
  uxDeletedTasksWaitingCleanUp = 1;
  pxCurrentTCB = &kvfw_tcbs[kvfw_running];
}

int main(void) {
  kvfw_create_tasks();
  xSchedulerRunning = 1;
  kvfw_task_loop();
  return 0;
}
