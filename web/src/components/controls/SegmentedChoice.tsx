export interface SegmentedChoiceProps<Id extends string> {
  options: readonly { id: Id; label: string }[];
  active: Id;
  onChoose: (id: Id) => void;
  label?: string;
  /** Options that cannot be chosen now. */
  isDisabled?: (id: Id) => boolean;
  className?: string;
}

/** A row of buttons of which one is the chosen one. */
export function SegmentedChoice<Id extends string>({ options, active, onChoose, label, isDisabled, className }: SegmentedChoiceProps<Id>) {
  return (
    <div className={className ? `plx-segment-row ${className}` : "plx-segment-row"} role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.id}
          type="button"
          className="plx-segment-button"
          data-active={option.id === active ? "true" : "false"}
          aria-pressed={option.id === active}
          disabled={isDisabled?.(option.id)}
          onClick={() => onChoose(option.id)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
