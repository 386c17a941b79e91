// Where a drawing shows a picture, as its file placed it: the anchor, the picture's frame and its groups' frames.
using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>Where a drawing shows a picture, as its file placed it (lengths in EMU, 914400
    /// to the inch): a two-cell anchor (from and to, each a cell and an offset into it), a
    /// one-cell anchor (from and a size) or an absolute one (a position and a size), with the
    /// picture's own frame and the frames of the groups it stands in.</summary>
    public sealed record PictureAnchor(string Kind)
    {
        public const string TwoCell = "twoCellAnchor", OneCell = "oneCellAnchor", Absolute = "absoluteAnchor";

        /// <summary>The top-left corner of a cell anchor; null when the file's could not be read.</summary>
        public AnchorCell? From { get; init; }

        /// <summary>The bottom-right corner of a two-cell anchor.</summary>
        public AnchorCell? To { get; init; }

        /// <summary>How a two-cell anchor follows its cells: "twoCell", "oneCell" or "absolute".</summary>
        public string? EditAs { get; init; }

        /// <summary>The top-left corner of an absolute anchor; null when the file's could not be read.</summary>
        public (long X, long Y)? Position { get; init; }

        /// <summary>The size a one-cell or absolute anchor shows the picture at.</summary>
        public (long Cx, long Cy)? Extent { get; init; }

        /// <summary>The picture's own frame (its xfrm), when the file gave one.</summary>
        public ShapeFrame? Picture { get; init; }

        /// <summary>The groups the picture stands in, outermost first.</summary>
        public IReadOnlyList<GroupFrame> Groups { get; init; } = Array.Empty<GroupFrame>();
    }

    /// <summary>A corner of a cell anchor: a 0-based cell and the offset from its top-left corner.</summary>
    public readonly record struct AnchorCell(int Col, long ColOff, int Row, long RowOff);

    /// <summary>A shape's frame: its offset and size.</summary>
    public readonly record struct ShapeFrame(long X, long Y, long Cx, long Cy);

    /// <summary>A group's frame on its parent and the frame its children are placed in.</summary>
    public readonly record struct GroupFrame(ShapeFrame Outer, ShapeFrame Children);
}
