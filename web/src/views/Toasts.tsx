import { CircleAlert, CircleCheck, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import { t } from '../state/texts';
import { toastRole, type Toast, type ToastKind, type ToastState } from '../state/stores/toasts';
import { useLanguage } from './useLanguage';

const ICONS: Readonly<Record<ToastKind, LucideIcon>> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  error: CircleAlert,
};

export function Toasts({ store }: { store: StoreApi<ToastState> }) {
  useLanguage();
  const toasts = useStore(store, (state) => state.toasts);
  const dismiss = useStore(store, (state) => state.dismiss);
  return (
    <section className="toasts" aria-label={t('toast.region')}>
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} dismiss={dismiss} />
      ))}
    </section>
  );
}

function ToastItem({ toast, dismiss }: { toast: Toast; dismiss: (id: number) => void }) {
  const Icon = ICONS[toast.kind];
  const { action } = toast;
  return (
    <div className={`toast toast-${toast.kind}`} role={toastRole(toast.kind)} data-testid="toast">
      <Icon aria-hidden size={18} className="toast-icon" />
      <p className="toast-message">{toast.message}</p>
      {action !== null && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            dismiss(toast.id);
            action.onClick();
          }}
        >
          {action.label}
        </button>
      )}
      <button type="button" className="toast-dismiss" aria-label={t('toast.dismiss')} onClick={() => dismiss(toast.id)}>
        <X aria-hidden size={16} />
      </button>
    </div>
  );
}
